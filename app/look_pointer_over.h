// Which button the pointer is over, enabled or not.
#pragma once

#include <QObject>

namespace mirvane {

// Dynamic property that PointerOverTracker keeps on the buttons it watches: true while the
// pointer is over the button. The style sheet's pointer-over rule selects on it.
inline constexpr const char* POINTER_OVER_PROPERTY = "pointer_over";

// An event filter for buttons. Qt gives the :hover state to enabled widgets only, but delivers
// enter and leave events to disabled ones too; this filter turns them into POINTER_OVER_PROPERTY
// and has the button's style sheet looked at again. So a button keeps its pointer-over colour
// when it is disabled under the pointer (right after a click, for instance). UI thread only.
class PointerOverTracker : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace mirvane
