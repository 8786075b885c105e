// A close whose new record must first wait for the table's IDs, still being
// read ahead on a large table: the window shows at once that it is saving
// (the busy cursor and the status bar's words), wherever the pointer stands,
// and the record is saved.
#include <QStatusBar>
#include <thread>

#include "support/MainWindowFixture.h"
#include "support/TForwardingFile.h"
#include "app/uRecordStatus.h"

namespace {

// Reads made off the GUI thread (the IDs read ahead) take long, as on a
// table of gigabytes.
class TSlowReadAheadFile final : public TForwardingFile {
 public:
  TSlowReadAheadFile(std::unique_ptr<TTableFile> Inner, std::thread::id Gui)
      : TForwardingFile(std::move(Inner)), FGui(Gui) {}
  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    if (std::this_thread::get_id() != FGui)
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return TForwardingFile::ReadAt(Offset, Buffer, Count);
  }

 private:
  std::thread::id FGui;
};

class TSlowReadAheadFiles final : public TWrappingFileSystem {
 protected:
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File, const std::string&) override {
    return std::make_unique<TSlowReadAheadFile>(std::move(File), std::this_thread::get_id());
  }
};

class CloseWaitTest : public TMainWindowTest {};

}  // namespace

TEST_F(CloseWaitTest, ClosingWithANewRecordWhileTheIdsAreReadShowsItIsSaving) {
  TSlowReadAheadFiles Files;
  EngineOptions.Files = &Files;
  EngineOptions.LearnIdsAheadFrom = 1;
  Start(Three());
  Press(kNewRecordKey);
  Form->Edit1->setFocus();
  QTest::keyClicks(Form->Edit1, "Dent");
  QString Said;
  int Cursor = -1;
  // Looks at the window in the middle of the wait.
  QTimer::singleShot(50, Form2, [&] {
    Said = Form2->RecordStatus->currentMessage();
    Cursor = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : -1;
  });
  EXPECT_TRUE(Form2->close());
  ProcessEvents();
  EXPECT_EQ(Said, "Saving the new record…");
  EXPECT_EQ(Cursor, Qt::BusyCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Slot(3), (TNameRecord{3, "Dent", ""}));
  TearDown();  // the form goes before the file system it works on
}
