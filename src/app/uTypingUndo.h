// Undo and Redo keys shared between text fields and the program: a text
// field with typing to undo takes the key for its own undo, as text fields
// do; a field with none lets the key through to the program's Undo command.
// Qt's line edit otherwise claims the keys whenever it has the focus, also
// with nothing to undo, and the program's command would never be reached.
#pragma once

#include <QKeySequence>
#include <QObject>

class TTypingUndoKeys final : public QObject {
 public:
  // Watches every line edit of the application while Parent lives.
  TTypingUndoKeys(QKeySequence Undo, QKeySequence Redo, QObject* Parent);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QKeySequence FUndo;
  QKeySequence FRedo;
};
