// The channel panel on its own, made with a stand-in window and host: what it sends, what it asks
// of the host, and what it leaves to it.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "edit/edit_bracket.h"
#include "midi/keyboard_layout.h"
#include "midi/ui/channel_part.h"
#include "midi/ui/keyboard_view.h"
#include "recording_midi_out.h"
#include "scripted_dialogs.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "fake_window_context.h"
#include "window/ui/window_context.h"

using namespace qv;
using qvtest::RecordingMidiOut;

namespace {


// Records what the part asks of the window, one line a call.
class FakeHost final : public IChannelHost {
 public:
  explicit FakeHost(TAppState& app) : app_(app) {}
  RecordingMidiOut out;
  QComboBox group, instrument;
  std::vector<std::string> calls;
  IMWMIDIOut* MidiOut() override { return &out; }
  QComboBox& GroupList() override { return group; }
  QComboBox& InstrumentList() override { return instrument; }
  void CellsChanged(const std::vector<int>&) override { calls.push_back("cells"); }
  void ShowGlyph(QToolButton&, const char* file) override { calls.push_back(std::string("glyph ") + file); }
  void ShowChannelProperties(bool instruments) override {
    calls.push_back(std::string("properties ") + (instruments ? "instruments" : "drums") +
                    (app_.Undo.WriteUndoProj ? " snapshots" : ""));
  }
  void ToggleLargeKeyboard() override { calls.push_back("large"); }
  void Play() override { calls.push_back("play"); }
  void Pause() override { calls.push_back("pause"); }
  void SaveProject() override { calls.push_back("save"); }
  void Undo() override { calls.push_back("undo"); }
  void Redo() override { calls.push_back("redo"); }
  void Exit() override { calls.push_back("exit"); }
  void AddSyllable() override { calls.push_back("syllable"); }

 private:
  TAppState& app_;
};

struct PartFixture {
  qvtest::FakeWindowContext context;
  FakeHost host{context.app};
  TChannelPart part{context, host};
  QPlainTextEdit* memo = new QPlainTextEdit(&context.window);  // the lyrics' memo the shortcuts read
  PartFixture() {
    memo->setObjectName("MemoATxt");
    part.BuildPanel(&context.window);
    host.calls.clear();
    host.out.clear();
  }
  QToolButton* Button(const char* name) { return context.window.findChild<QToolButton*>(name); }
};

using Lines = std::vector<std::string>;

}  // namespace

class ChannelPartTest : public QObject {
  Q_OBJECT

 private slots:
  // The large keyboard's keys have their own record of sounding notes: a release after a channel
  // change still reaches the channel the note sounds on, and nothing is entered into the song.
  void largeKeyReleaseReachesItsOwnChannel() {
    PartFixture f;
    TKeyboardView large(LargeKeyboard(), "Key_", &LargeBaseColor, 16);
    f.part.SetLargeKeyboard(&large);
    f.part.LargeKeyDown(60);
    QCOMPARE(f.host.out.sent, Lines{RecordingMidiOut::Line("NoteOn", 1, 60, 126)});
    QCOMPARE(large.KeyColor(60), clKeyLit);
    QCOMPARE(f.part.KeyboardMain->KeyColor(60), clKeyLit);
    f.part.StatusCh(5);
    f.host.out.clear();
    f.part.LargeKeyUp(60);
    QCOMPARE(f.host.out.sent, Lines{RecordingMidiOut::Line("NoteOff", 1, 60, 0)});
    QCOMPARE(large.KeyColor(60), large.BaseColor(60));
    QVERIFY(f.host.calls.empty());
    f.part.Key36MouseDown(62);  // the main keyboard enters its notes
    QCOMPARE(f.host.calls, Lines{"cells"});
  }

  // A double click on a channel button opens Properties, with the instrument list but on the
  // drum channel, and no snapshot is written while it is open.
  void channelDoubleClickOpensProperties() {
    PartFixture f;
    QTest::mouseDClick(f.Button("SpBtnCh10"), Qt::LeftButton);
    QTest::mouseDClick(f.Button("SpBtnCh2"), Qt::LeftButton);
    QCOMPARE(f.host.calls, (Lines{"properties drums", "properties instruments"}));
    QVERIFY(f.context.app.Undo.WriteUndoProj);
    f.context.app.Progress = true;
    f.host.calls.clear();
    QTest::mouseDClick(f.Button("SpBtnCh2"), Qt::LeftButton);
    QVERIFY(f.host.calls.empty());
    QCOMPARE(f.context.dialogs.shown, Lines{kBusyMessage});
  }

  // The function keys and Escape reach the commands they name.
  void shortcutKeysRunTheirCommands() {
    PartFixture f;
    f.part.FormKeyDown(Qt::Key_F9);
    f.part.FormKeyUp(Qt::Key_F10);
    f.part.FormKeyUp(Qt::Key_F11);
    f.part.FormKeyPress(QString(QChar(27)), Qt::Key_Escape);
    QCOMPARE(f.host.calls, (Lines{"save", "undo", "redo", "exit"}));
  }

  // The mode buttons show their state's picture.
  void modeButtonsShowTheirState() {
    PartFixture f;
    f.Button("SpBtnVelocity")->click();
    f.Button("SpBtnChSelect")->click();
    QCOMPARE(f.host.calls, (Lines{"glyph Vel.bmp", "glyph ChSelectNot.bmp"}));
    QVERIFY(!f.Button("SpBtnCh1")->isEnabled());
    f.Button("SpBtnEnlarge")->click();
    QCOMPARE(f.host.calls.back(), std::string("large"));
  }
};

QTEST_MAIN(ChannelPartTest)
#include "channel_part_uitest.moc"
