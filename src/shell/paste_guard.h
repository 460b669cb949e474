#pragma once
// What a paste may hand to Qt's text controls. With nothing copied (no owner
// of the clipboard or of the X selection) the platform offers data that
// carries no format at all, and Qt 6.4's QWidgetTextControl dereferences the
// first of its formats: such data is ignored, as an empty clipboard is.

#include <QClipboard>

class QMimeData;

namespace brindlow {

// True when `data` carries at least one format.
bool isPastable(const QMimeData* data);

// True when the clipboard (or the selection) of `mode` has something that can
// be pasted; false also where the platform has no such mode.
bool canPasteFrom(QClipboard::Mode mode);

}  // namespace brindlow
