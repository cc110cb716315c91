// What the reader accepts and how it reads it back, and what it refuses, with which reason.
#include "scripts/script_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

namespace mirvane {
namespace {

using namespace std::string_literals;

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string nested_arrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// An object with 20 members, then two of them repeated: past the size where names are hashed.
std::string object_with_repeats() {
    std::string text = "{";
    for (int i = 0; i < 20; ++i)
        text += "\"m" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    return text + "\"m3\": \"three\", \"m19\": null}";
}

std::string object_with_repeats_written() {
    std::string text = "{";
    for (int i = 0; i < 20; ++i) {
        text += "\n    \"m" + std::to_string(i) + "\": ";
        text += i == 3 ? "\"three\"" : i == 19 ? "null" : std::to_string(i);
        text += i < 19 ? "," : "";
    }
    return text + "\n}";
}

// Any layout is read; the value is written back in the script layout, as python3 writes it.
TEST(ScriptRead, AnyLayoutIsWrittenBackAsTheReferenceWritesIt) {
    struct Case {
        std::string text;
        std::string written;
        bool python_reads_it = true;
    };
    const Case cases[] = {
        {"[1.50, 1E2, 1e400, -1e400, 1e-400, -1e-400, -0, 0e0, 12.5e-1]",
         "[\n    1.5,\n    100.0,\n    Infinity,\n    -Infinity,\n    0.0,\n    -0.0,\n    0,\n    0.0,\n    1.25\n]"},
        {" \t\r\n[ 1 ,\r\n2\n] \n", "[\n    1,\n    2\n]"},
        {"{\"a\": 1, \"b\": 2, \"a\": 3}", "{\n    \"a\": 3,\n    \"b\": 2\n}"},
        {object_with_repeats(), object_with_repeats_written()},
        {"\"\\u00E9\\/\\ud83d\\uDE00\xC3\xA9\xF0\x9F\x98\x80\"", "\"\\u00e9/\\ud83d\\ude00\\u00e9\\ud83d\\ude00\""},
        {"\"\\udc00\\ud800x\\ud800\\u0041\"", "\"\\udc00\\ud800x\\ud800A\""},
        {"[{}, [], {\"a\": []}]", "[\n    {},\n    [],\n    {\n        \"a\": []\n    }\n]"},
        {"[NaN, Infinity, -Infinity, true, false, null]",
         "[\n    NaN,\n    Infinity,\n    -Infinity,\n    true,\n    false,\n    null\n]"},
        {"\xEF\xBB\xBF[]", "[]", false}, // a byte order mark, as some editors save
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write_json(read_json(c.text)), c.written) << c.text;
        if (c.python_reads_it) {
            EXPECT_EQ(test::python_rewrite(c.text), c.written) << c.text;
        }
    }
}

TEST(ScriptRead, RefusedTexts) {
    struct Case {
        std::string text;
        std::string reason;
        bool valid_json = false; // refused as a script only
    };
    const Case cases[] = {
        // Not JSON.
        {"", "le fichier est vide"},
        {" \n", "le fichier est vide"},
        {"Bonjour", "JSON invalide : caractère « B » inattendu (attendu : une valeur) (ligne 1, colonne 1)"},
        {"[1,]", "caractère « ] » inattendu (attendu : une valeur) (ligne 1, colonne 4)"},
        {"[\n    {\"delay\": 1.0,}\n]", "(attendu : un nom de membre entre guillemets) (ligne 2, colonne 19)"},
        {"[{\"delay\" 1.0}]", "caractère « 1 » inattendu (attendu : « : »)"},
        {"[{} {}]", "(attendu : « , » ou « ] »)"},
        {"[", "fin du texte inattendue (attendu : une valeur)"},
        {"[] []", "(attendu : la fin du texte) (ligne 1, colonne 4)"},
        {"[\"abc]", "texte sans guillemet fermant (ligne 1, colonne 2)"},
        {"[\"a\tb\"]", "caractère de contrôle U+0009 dans un texte"},
        {"[\"\\x\"]", "séquence d'échappement « \\x » inconnue"},
        {"[\"\\u12g4\"]", "« \\u » doit être suivi de quatre chiffres hexadécimaux"},
        {"[nan]", "mot inconnu « nan »"},
        {"[-Inf]", "mot inconnu « Inf »"},
        {"[tru]", "mot inconnu « tru »"},
        {"[01]", "caractère « 1 » inattendu (attendu : « , » ou « ] »)"},
        {"[1.]", "(attendu : un chiffre après le point)"},
        {"[1e+]", "(attendu : un chiffre dans l'exposant)"},
        {"[+1]", "caractère « + » inattendu"},
        {"[\xC3\xA9]", "caractère « \xC3\xA9 » inattendu (attendu : une valeur) (ligne 1, colonne 2)"},
        // Not a list of objects: refused once the whole text has been read.
        {"{\"delay\": 1.0, \"type\": \"mouse_move\"}", "pas une liste d'actions entre [ et ] mais un objet", true},
        {"42", "mais un nombre", true},
        {"null", "mais null", true},
        {"[{}, 3]", "l'action n° 2 n'est pas un objet mais un nombre (ligne 1, colonne 6)", true},
        {"[[]]", "l'action n° 1 n'est pas un objet mais un tableau", true},
        {"[\"a\", {]", "(attendu : un nom de membre entre guillemets)"},
        // NUL bytes, anywhere.
        {"[\0]"s, "le fichier contient un octet nul (ligne 1, colonne 2)"},
        {"[{\"key\": \"a\0\"}]"s, "le fichier contient un octet nul (ligne 1, colonne 12)"},
        {"[]\0"s, "le fichier contient un octet nul"},
        // Nesting.
        {nested_arrays(MAX_NESTING + 1), "JSON trop imbriqué : plus de 512 niveaux"},
        {std::string(1'000'000, '['), "JSON trop imbriqué"},
        {"[" + repeated("{\"a\": ", 600), "JSON trop imbriqué"},
        // Invalid UTF-8: a stray byte, an overlong form, an encoded surrogate, a cut sequence, beyond U+10FFFF.
        {"[\"\xFF\"]", "le texte n'est pas de l'UTF-8 valide (ligne 1, colonne 3)"},
        {"[\"\xC0\xAF\"]", "le texte n'est pas de l'UTF-8 valide"},
        {"[\"\xED\xA0\x80\"]", "le texte n'est pas de l'UTF-8 valide"},
        {"[\"\xE2\x82\"]", "le texte n'est pas de l'UTF-8 valide"},
        {"[\"\xF4\x90\x80\x80\"]", "le texte n'est pas de l'UTF-8 valide"},
        {"[1,\n\x80]", "le texte n'est pas de l'UTF-8 valide (ligne 2, colonne 1)"},
    };
    for (const Case& c : cases) {
        try {
            read_script(c.text);
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 60);
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << "text: " << c.text.substr(0, 60) << "\nmessage: " << e.what();
        }
        if (c.valid_json)
            EXPECT_NO_THROW(read_json(c.text)) << c.text;
        else
            EXPECT_THROW(read_json(c.text), ScriptError) << c.text.substr(0, 60);
    }
}

TEST(ScriptRead, NestingUpToTheLimitIsRead) {
    std::string deepest = nested_arrays(MAX_NESTING);
    Value value = read_json(deepest);
    EXPECT_EQ(read_json(write_json(value)), value);
    EXPECT_EQ(read_script("[{\"a\": " + nested_arrays(MAX_NESTING - 2) + "}]").size(), 1u);
    EXPECT_THROW(read_script("[{\"a\": " + nested_arrays(MAX_NESTING - 1) + "}]"), ScriptError);
}

} // namespace
} // namespace mirvane
