// The program's own file dialog for effects: a VST 3 or LV2 bundle (a folder) is chosen as one item,
// whether the user double-clicks it in the list or types its path and presses Return; other
// folders are walked into, files are chosen as they are.
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "window/ui/qt_dialogs.h"
#include "effects/effect_rules.h"
#include "temp_dir.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Runs the effect's Open dialog on folder and, once it stands, does in it what the user does.
// A dialog still open after a long while is cancelled, so a fault fails instead of hanging.
std::string RunDialog(const fs::path& folder, const std::function<void(QFileDialog*)>& user) {
  QWidget owner;
  TQtDialogs dialogs(&owner);
  bool acted = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || acted) return;
    acted = true;
    user(dialog);
  });
  poll.start();
  QTimer::singleShot(20000, [] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  return dialogs.OpenFileOrBundle("Open", kEffectFilter, folder.string(), {".vst3", ".lv2"});
}

void TypeAndReturn(QFileDialog* dialog, const QString& text) {
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  QVERIFY(edit);
  edit->setFocus();
  edit->setText(text);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class QtDialogsTest : public QObject {
  Q_OBJECT

  qvtest::TempDir dir_;
  fs::path bundle_, lv2Bundle_, plain_, folder_;

 private slots:
  void initTestCase() {
    bundle_ = dir_ / "Delay.vst3";
    fs::create_directories(bundle_ / "Contents" / "x86_64-linux");
    std::ofstream(bundle_ / "Contents" / "x86_64-linux" / "Delay.so") << "x";
    lv2Bundle_ = dir_ / "Reverb.lv2";
    fs::create_directories(lv2Bundle_);
    std::ofstream(lv2Bundle_ / "manifest.ttl") << "";
    plain_ = dir_ / "Gain.so";
    std::ofstream(plain_) << "x";
    folder_ = dir_ / "more";
    fs::create_directories(folder_);
  }

  void aTypedPathIsChosenAsTheListWouldChooseIt() {
    const struct {
      const char* what;
      QString typed;
      fs::path chosen;
    } cases[] = {
        {"a bundle's whole path", QString::fromStdString(bundle_.string()), bundle_},
        {"a bundle's path with a closing slash", QString::fromStdString(bundle_.string()) + "/", bundle_},
        {"a bundle's name in the folder shown", "Delay.vst3", bundle_},
        {"an LV2 bundle's whole path", QString::fromStdString(lv2Bundle_.string()), lv2Bundle_},
        {"an LV2 bundle's name in the folder shown", "Reverb.lv2", lv2Bundle_},
        {"a plug-in file", QString::fromStdString(plain_.string()), plain_},
    };
    for (const auto& c : cases) {
      bool stayedOpen = false;
      const std::string chosen = RunDialog(dir_.path(), [&](QFileDialog* dialog) {
        TypeAndReturn(dialog, c.typed);
        stayedOpen = dialog->isVisible();
        if (stayedOpen) dialog->reject();  // walked into it
      });
      QVERIFY2(chosen == c.chosen.string(), qPrintable(QString(c.what) + ": " + QString::fromStdString(chosen)));
      QVERIFY2(!stayedOpen, c.what);
    }
  }

  // An ordinary folder is walked into, and the dialog stays open there.
  void aTypedFolderIsEntered() {
    QString shown;
    const std::string chosen = RunDialog(dir_.path(), [&](QFileDialog* dialog) {
      TypeAndReturn(dialog, QString::fromStdString(folder_.string()));
      shown = dialog->directory().absolutePath();
      dialog->reject();
    });
    QCOMPARE(chosen, std::string());
    QCOMPARE(shown, QString::fromStdString(folder_.string()));
  }

  // Notices stand one at a time: a second one takes the first one's place, the closing takes
  // it away, and one shown after a close (or after the user closed it) stands alone again.
  void noticesStandOneAtATime() {
    QWidget owner;
    TQtDialogs dialogs(&owner);
    const auto open = [&owner] {
      QStringList texts;
      for (auto* box : owner.findChildren<QMessageBox*>())
        if (box->isVisible()) texts << box->text();
      return texts;
    };
    dialogs.ShowNotice("first");
    dialogs.ShowNotice("second");
    QCOMPARE(open(), QStringList{"second"});
    dialogs.CloseNotice();
    QTRY_COMPARE(owner.findChildren<QMessageBox*>().size(), qsizetype(0));
    dialogs.CloseNotice();  // none open: nothing happens
    dialogs.ShowNotice("third");
    QCOMPARE(open(), QStringList{"third"});
    owner.findChild<QMessageBox*>()->button(QMessageBox::Ok)->click();  // the user's OK
    QTRY_COMPARE(owner.findChildren<QMessageBox*>().size(), qsizetype(0));
    dialogs.ShowNotice("fourth");
    QCOMPARE(open(), QStringList{"fourth"});
    dialogs.CloseNotice();
  }

  void aDoubleClickedBundleIsChosen() {
    for (const fs::path& bundle : {bundle_, lv2Bundle_}) {
    const std::string chosen = RunDialog(dir_.path(), [&](QFileDialog* dialog) {
      auto* list = dialog->findChild<QListView*>("listView");
      auto* model = dialog->findChild<QFileSystemModel*>();
      QVERIFY(list && model);
      // The folder's entries are read in the background.
      const QModelIndex item = model->index(QString::fromStdString(bundle.string()));
      QTRY_VERIFY_WITH_TIMEOUT(!list->visualRect(item).isEmpty(), 10000);
      const QPoint at = list->visualRect(item).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    QCOMPARE(chosen, bundle.string());
    }
  }
};

QTEST_MAIN(QtDialogsTest)
#include "qt_dialogs_uitest.moc"
