// Long work shows that it works: a busy cursor at once and, once the work has
// lasted a while, a window-modal progress dialog without a cancel button that
// moves with the records read, while the window keeps repainting and holds
// back commands until the index is whole. Afterwards all is as before.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "form/uIndexWork.h"
#include "form/uProgressDialog.h"
#include "support/TForwardingFile.h"
#include "support/TableFixture.h"

namespace {

// Each read takes a while, as on a cold disk, so that the build lasts long
// enough to be watched; several threads may read at once.
class TSlowFile final : public TForwardingFile {
 public:
  using TForwardingFile::TForwardingFile;
  int32_t ReadAt(int64_t Offset, void* Buffer, int32_t Count) override {
    if (Count > 4096) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return Inner().ReadAt(Offset, Buffer, Count);
  }
};

class TSlowFileSystem final : public TWrappingFileSystem {
  std::unique_ptr<TTableFile> Wrap(std::unique_ptr<TTableFile> File, const std::string&) override {
    return std::make_unique<TSlowFile>(std::move(File));
  }
};

// Counts the paint events a widget receives.
class TPaintCounter final : public QObject {
 public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// What was seen of the window each time a timer fired during the work.
struct TSample {
  bool BusyCursor = false;
  bool DialogShown = false;
  bool WindowModal = false;
  bool HasButton = false;
  int Value = -1;
  int Maximum = -1;
  bool ListView = false;
};

class ProgressDialogTest : public TTableTest {
 protected:
  // Writes Records records of descending names, then opens the form on a slow
  // file system with long work shown from the first record on.
  void OpenSlowForm(int32_t Records, int ShowAfterMs) {
    std::vector<TNameRecord> Table;
    for (int32_t i = 0; i < Records; ++i)
      Table.push_back({i, std::string(1, static_cast<char>('z' - i % 26)) + std::to_string(i), ""});
    WriteTable(Table);
    EngineOptions.Files = &FSlow;
    OpenNameForm();
    Form->IndexWork().SetProgress(std::make_unique<TProgressDialog>(Form, ShowAfterMs), 0);
    Form->show();
    ProcessEvents();
  }

  // Sorts on LastName, sampling the window every few milliseconds meanwhile;
  // Touch runs at the first sample.
  std::vector<TSample> SortWhileSampling(const std::function<void()>& Touch = {}) {
    std::vector<TSample> Samples;
    QTimer Sampler;
    Sampler.setInterval(5);
    QObject::connect(&Sampler, &QTimer::timeout, [&] {
      if (Samples.empty() && Touch) Touch();
      TSample S;
      const QCursor* Cursor = QApplication::overrideCursor();
      S.BusyCursor = Cursor && Cursor->shape() == Qt::WaitCursor;
      if (auto* Dialog = Form->findChild<QProgressDialog*>(); Dialog && Dialog->isVisible()) {
        S.DialogShown = true;
        S.WindowModal = Dialog->windowModality() == Qt::WindowModal;
        S.HasButton = Dialog->findChild<QPushButton*>() != nullptr;
        S.Value = Dialog->value();
        S.Maximum = Dialog->maximum();
      }
      S.ListView = InListView();
      Samples.push_back(S);
    });
    Sampler.start();
    Form->SetSortField(1);
    Sampler.stop();
    return Samples;
  }

  TSlowFileSystem FSlow;
};

}  // namespace

TEST_F(ProgressDialogTest, LongBuildShowsABusyCursorAndADialogThatMovesWithTheRecordsRead) {
  const struct {
    int ShowAfterMs;
    bool DialogExpected;
  } Cases[] = {{0, true}, {60000, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.ShowAfterMs);
    OpenSlowForm(3000, C.ShowAfterMs);
    const std::vector<TSample> Samples = SortWhileSampling();
    ASSERT_GE(Samples.size(), 3u);
    int Last = -1;
    bool Moved = false;
    for (const TSample& S : Samples) {
      EXPECT_TRUE(S.BusyCursor);
      EXPECT_EQ(S.DialogShown, C.DialogExpected);
      if (!S.DialogShown) continue;
      EXPECT_TRUE(S.WindowModal);
      EXPECT_FALSE(S.HasButton);
      EXPECT_EQ(S.Maximum, 3000);
      EXPECT_GE(S.Value, Last);
      Moved |= Last >= 0 && S.Value > Last;
      Last = S.Value;
    }
    EXPECT_EQ(Moved, C.DialogExpected);

    // Afterwards: no cursor, no dialog, the records in order.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Form->findChild<QProgressDialog*>(), nullptr);
    // Names starting with 'a' are in slots 25, 51, ...; "a1013" is the least.
    EXPECT_EQ(Form->RecordSlot(0), 1013);
    EXPECT_EQ(ShownLastName(),
              QString::fromStdString(Slot(Form->RecordSlot(Form->Current())).LastName));
    CloseForm();
  }
}

TEST_F(ProgressDialogTest, WindowRepaintsAndCommandsWaitUntilTheIndexIsWhole) {
  OpenSlowForm(3000, 0);
  TPaintCounter Counter;
  Form->installEventFilter(&Counter);
  const std::vector<TSample> Samples = SortWhileSampling([&] {
    // A command from the window menu, a request to repaint, and an attempt
    // to close the dialog.
    Form->PostMessage(WM_SYSCOMMAND, cmViewAsList);
    Form->update();
    if (auto* Dialog = Form->findChild<QProgressDialog*>()) Dialog->close();
  });
  ASSERT_GE(Samples.size(), 3u);
  EXPECT_GT(Counter.Paints, 0);
  for (const TSample& S : Samples) {
    EXPECT_FALSE(S.ListView);
    EXPECT_TRUE(S.DialogShown);
  }
  ProcessEvents();
  EXPECT_TRUE(InListView());
  Form->removeEventFilter(&Counter);
}
