/*
 * An application-wide event filter steps in at ShortcutOverride, the event by which Qt asks the
 * focused widget whether it wants a key before any shortcut gets it.
 */
#include "app/uTypingUndo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

TTypingUndoKeys::TTypingUndoKeys(QKeySequence Undo, QKeySequence Redo, QObject* Parent)
    : QObject(Parent), FUndo(std::move(Undo)), FRedo(std::move(Redo)) {
  qApp->installEventFilter(this);
}

bool TTypingUndoKeys::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::ShortcutOverride) return false;
  auto* Field = qobject_cast<QLineEdit*>(Watched);
  if (!Field) return false;
  const auto* Key = static_cast<QKeyEvent*>(Event);
  const QKeySequence Pressed(Key->keyCombination());
  const bool Undo = Pressed == FUndo && !Field->isUndoAvailable();
  const bool Redo = Pressed == FRedo && !Field->isRedoAvailable();
  if (!Undo && !Redo) return false;
  // Left unaccepted, the key goes to the window's shortcuts.
  Event->ignore();
  // True keeps the event from the line edit, which would otherwise accept it and claim the key.
  return true;
}
