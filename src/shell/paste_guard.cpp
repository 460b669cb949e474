/*
 * Decides whether the clipboard or selection of a mode holds data with at least one format, so an
 * empty-format paste can be skipped.
 */
#include "shell/paste_guard.h"

#include <QGuiApplication>
#include <QMimeData>

namespace brindlow {

bool isPastable(const QMimeData* data) { return data != nullptr && !data->formats().isEmpty(); }

bool canPasteFrom(QClipboard::Mode mode) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  // No selection on this platform: nothing to read.
  if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return false;
  return isPastable(clipboard->mimeData(mode));
}

}  // namespace brindlow
