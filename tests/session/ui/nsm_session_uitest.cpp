// The window under a session manager: the test plays the manager's side of the protocol (NSM)
// over OSC and checks announce, open into a fresh folder, the change marker, save, the window's
// hiding and showing, and a termination signal's end without a question; then a new start
// loads what was saved.
#include <lo/lo.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "../../midi/ui/recording_midi_out.h"
#include "app/ui/form_desktop.h"
#include "app/ui/form_main.h"
#include "app/ui/session_host.h"
#include "edit/ui/track_rows_part.h"
#include "platform/signal_pipe.h"
#include "session/io/osc_args.h"
#include "scripted_dialogs.h"
#include "song/text_lines.h"
#include "temp_dir.h"
#include "window_services.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

// One message as it arrived, with its strings and ints sorted into two lists. Order holds within a
// list but not between them, and arguments of other types are dropped.
struct Received {
  std::string path;
  std::vector<std::string> strings;
  std::vector<int> ints;
};

// The manager's side: an OSC server of the test's own, which keeps what the program sends.
class FakeManager {
 public:
  FakeManager() {
    // A null port lets liblo pick a free one, so two managers can be up at once, as in the second
    // half of the session test; Url tells which port it became.
    thread_ = lo_server_thread_new_with_proto(nullptr, LO_UDP, nullptr);
    // Null for both path and types matches whatever comes in, so Take sees every message. It runs
    // on liblo's thread, not on the test's.
    lo_server_thread_add_method(thread_, nullptr, nullptr, &FakeManager::Take, this);
    lo_server_thread_start(thread_);
  }
  ~FakeManager() {
    // The thread ends before client_ is freed, since Take reads and sets client_.
    lo_server_thread_stop(thread_);
    lo_server_thread_free(thread_);
    if (client_) lo_address_free(client_);
  }
  std::string Url() const {
    // liblo allocates the text and leaves it to the caller, so it is copied and then freed with
    // free.
    char* url = lo_server_thread_get_url(thread_);
    std::string s = url;
    std::free(url);
    return s;
  }
  // The first message on path (with the first string argument when one is given) since the last
  // one taken; the event loop runs while it is awaited, with a bound for a loaded machine.
  std::optional<Received> Await(const std::string& path, const std::string& first = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      {
        // The lock covers one scan and is gone before the wait below; held through the wait, it
        // would keep Take from adding the awaited message.
        std::lock_guard lock(m_);
        for (auto it = got_.begin(); it != got_.end(); ++it)
          if (it->path == path && (first.empty() || (!it->strings.empty() && it->strings[0] == first))) {
            Received r = *it;
            // Everything older than the match goes too, so a row of Await calls also checks order:
            // a message that came before the last one taken can no longer be found, and waiting
            // for it runs into the time limit.
            got_.erase(got_.begin(), it + 1);
            return r;
          }
      }
      // The window lives on this same thread, so a plain sleep would stop it from handling what
      // the manager sent.
      QTest::qWait(10);
    }
    return std::nullopt;
  }
  // Needs an announce to have come in, as that gives the address. Without text the message has no
  // arguments; with text it has three strings, the text first, which is the shape of an open.
  void Send(const char* path, const std::string& text = {}) {
    lo_address to = nullptr;
    {
      // Copying the pointer out is enough: client_ is set once and freed in the destructor, so it
      // stays valid after the lock is released.
      std::lock_guard lock(m_);
      to = client_;
    }
    QVERIFY(to);
    if (text.empty())
      lo_send_from(to, lo_server_thread_get_server(thread_), LO_TT_IMMEDIATE, path, "");
    else
      lo_send_from(to, lo_server_thread_get_server(thread_), LO_TT_IMMEDIATE, path, "sss", text.c_str(),
                   "Song", "Quintavel.nTEST");
  }
  // Call it after awaiting the announce; before that client_ is still null. It sends from the
  // server's own socket, so the program sees the manager's address as the sender.
  void ReplyToAnnounce() {
    lo_address to = nullptr;
    {
      std::lock_guard lock(m_);
      to = client_;
    }
    lo_send_from(to, lo_server_thread_get_server(thread_), LO_TT_IMMEDIATE, "/reply", "ssss",
                 "/nsm/server/announce", "Welcome", "Test Manager", ":server-control:optional-gui:");
  }

 private:
  static int Take(const char* path, const char* types, lo_arg** argv, int argc, lo_message msg, void* data) {
    auto* self = static_cast<FakeManager*>(data);
    Received r{path, {}, {}};
    for (int i = 0; i < argc; ++i) {
      if (types[i] == LO_STRING) r.strings.push_back(OscString(argv[i]));
      if (types[i] == LO_INT32) r.ints.push_back(OscInt(argv[i]));
    }
    std::lock_guard lock(self->m_);
    // The first announce fixes the address. Later ones are queued like other messages but do not
    // replace it, so pointers handed out earlier stay good.
    if (r.path == "/nsm/server/announce" && !self->client_) {
      // The source address belongs to the message, which does not outlive this callback, so a
      // separate address is built from its parts.
      lo_address source = lo_message_get_source(msg);
      self->client_ = lo_address_new_with_proto(lo_address_get_protocol(source), lo_address_get_hostname(source),
                                                lo_address_get_port(source));
    }
    // Queued after client_ is set and under the same lock: a test that has awaited the announce
    // can rely on Send having an address.
    self->got_.push_back(std::move(r));
    return 0;
  }

  lo_server_thread thread_ = nullptr;
  lo_address client_ = nullptr;
  // Guards client_ and got_, which liblo's thread and the test's thread share.
  std::mutex m_;
  std::deque<Received> got_;
};

}  // namespace

class NsmSessionTest : public QObject {
  Q_OBJECT

  struct Window {
    // dialogs, midi and kills stand before form because the form's services are built on them;
    // members are destroyed in reverse order, so these outlive it.
    qvtest::ScriptedDialogs dialogs;
    qvtest::RecordingMidiOut midi;
    int kills = 0;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<QObject> session;

    Window(const qvtest::TempDir& dir, const std::string& managerUrl) {
      TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
      s.Args = {"/usr/bin/quintavel"};
      s.MidiOut = [this](int) -> IMWMIDIOut* { return &midi; };
      form = std::make_unique<TFormMain>(std::move(s));
      form->show();
      // Runs the timer's work by hand until the timer stops, so that it is done before the session
      // starts. The limit of ten keeps a timer that stays active from hanging the test.
      for (int tick = 0; tick < 10 && form->TimerMess->isActive(); ++tick) form->TimerMessTimer();
      // The variable is set just around the call, so a window made later in this process does not
      // find an old manager's address.
      qputenv("NSM_URL", QByteArray::fromStdString(managerUrl));
      session = StartSessionManagement(*form);
      qunsetenv("NSM_URL");
    }
    ~Window() {
      // The session was started on *form, so it goes first.
      session.reset();
      form.reset();
    }
  };

  static void ExpectReply(FakeManager& nsm, const char* path) {
    // A reply's first string is the path it answers, which tells the replies to open and save
    // apart; the second is a message text.
    const auto reply = nsm.Await("/reply", path);
    QVERIFY2(reply, path);
    QVERIFY(reply->strings.size() == 2);
  }

 private slots:
  void noManagerNoLink() {
    qvtest::TempDir dir;
    QVERIFY(SavePropFile(dir / "Quintavel4Properties", DefaultPropLines()));
    qunsetenv("NSM_URL");
    qvtest::ScriptedDialogs dialogs;
    int kills = 0;
    TFormMain form(qvtest::WindowServices(dialogs, dir, kills));
    QVERIFY(!StartSessionManagement(form));
  }

  void sessionFromOpenToQuitAndBack() {
    qvtest::TempDir dir;
    QVERIFY(SavePropFile(dir / "Quintavel4Properties", DefaultPropLines()));
    // Keeps what the program stores under the user's data folder inside the temporary one.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir / "data").string()));
    const fs::path prefix = dir / "session" / "Quintavel.nTEST";
    FakeManager nsm;
    {
      Window w(dir, nsm.Url());
      QVERIFY(w.session);
      const auto announce = nsm.Await("/nsm/server/announce");
      QVERIFY(announce);
      // The last string is the Args entry that Window set. The window runs inside the test, so the
      // process id expected below is the test's own.
      QCOMPARE(announce->strings, (std::vector<std::string>{"Quintavel", ":dirty:optional-gui:", "/usr/bin/quintavel"}));
      QCOMPARE(announce->ints, (std::vector<int>{1, 1, static_cast<int>(getpid())}));
      nsm.ReplyToAnnounce();
      QVERIFY(nsm.Await("/nsm/client/gui_is_shown"));  // its state at the start
      // The manager alone switches projects.
      for (const char* name : {"SpBtnOpenProj", "SpBtnCloseProj"})
        QVERIFY2(!w.form->findChild<QWidget*>(name)->isEnabled(), name);
      for (const char* name : {"MenuOpenProject", "MenuSaveProjAs", "MenuCloseProject"})
        QVERIFY2(!w.form->findChild<QAction*>(name)->isEnabled(), name);

      nsm.Send("/nsm/client/save");  // nothing open yet
      const auto refused = nsm.Await("/error", "/nsm/client/save");
      QVERIFY(refused);
      QCOMPARE(refused->ints, std::vector<int>{-6});

      nsm.Send("/nsm/client/open", prefix.string());
      ExpectReply(nsm, "/nsm/client/open");
      const fs::path project = prefix / "Quintavel.qvy";
      QVERIFY(fs::exists(project));
      QCOMPARE(w.form->App.Files.sProjName, project.string());
      QVERIFY(nsm.Await("/nsm/client/gui_is_hidden"));  // a fresh client starts hidden
      QVERIFY(!w.form->isVisible());
      // With one project open, an open for another path is answered by an error and not by a
      // reply.
      nsm.Send("/nsm/client/open", (dir / "other").string());
      const auto second = nsm.Await("/error", "/nsm/client/open");
      QVERIFY(second);
      QCOMPARE(second->ints, std::vector<int>{-8});

      // The project as first created, kept to show that the save below really changes the file.
      const auto empty = ReadLines(project);
      w.form->Tracks().a1Click(0);
      w.form->Ctl<QPlainTextEdit>("MemoATxt")->setPlainText("la la la");
      QVERIFY(nsm.Await("/nsm/client/is_dirty"));
      nsm.Send("/nsm/client/save");
      ExpectReply(nsm, "/nsm/client/save");
      // Awaited after the reply because it must come after it; an is_clean sent earlier would have
      // been thrown away with the messages before the reply.
      QVERIFY(nsm.Await("/nsm/client/is_clean"));
      QVERIFY(ReadLines(project) != empty);
      // The memo's text has its own file beside the project. ReadLines gives an empty optional
      // when it fails, so a missing file fails the comparison too.
      QCOMPARE(ReadLines(prefix / "Quintavel.txt"), std::optional<TLines>(TLines{"la la la"}));

      nsm.Send("/nsm/client/show_optional_gui");
      QVERIFY(nsm.Await("/nsm/client/gui_is_shown"));
      QVERIFY(w.form->isVisible());
      nsm.Send("/nsm/client/save");  // the window's state goes with the session
      ExpectReply(nsm, "/nsm/client/save");
      // Hidden after the save, so the stored state remains "shown", which the new start at the end
      // expects.
      nsm.Send("/nsm/client/hide_optional_gui");
      QVERIFY(nsm.Await("/nsm/client/gui_is_hidden"));
      QVERIFY(!w.form->isVisible());

      // The manager ends the program: no question, and the change after the save stays unsaved.
      const auto saved = ReadLines(project);
      w.form->Ctl<QPlainTextEdit>("MemoATxt")->setPlainText("not kept");
      // Waiting for the marker proves that the program knew of the change when the signal came;
      // otherwise the missing question would show nothing.
      QVERIFY(nsm.Await("/nsm/client/is_dirty"));
      // Must come before raise: with the default handling, SIGTERM would end the test process
      // itself.
      w.form->Desktop().WatchTerminationSignals(InstallTerminationSignals());
      w.dialogs.shown.clear();
      raise(SIGTERM);
      QTRY_COMPARE_WITH_TIMEOUT(w.kills, 1, 60000);
      // A dialog that did appear is named in the failure. The condition keeps front() from being
      // called on an empty list.
      QVERIFY2(w.dialogs.shown.empty(), w.dialogs.shown.empty() ? "" : w.dialogs.shown.front().c_str());
      QVERIFY(w.form->Desktop().RecoveredProject.empty());
      QCOMPARE(ReadLines(project), saved);
    }
    // The next start opens the saved session, its window shown as it was saved.
    FakeManager next;
    Window w(dir, next.Url());
    QVERIFY(next.Await("/nsm/server/announce"));
    next.ReplyToAnnounce();
    next.Send("/nsm/client/open", prefix.string());
    ExpectReply(next, "/nsm/client/open");
    QCOMPARE(w.form->App.Files.sProjName, (prefix / "Quintavel.qvy").string());
    // The text of the last save, not the "not kept" typed after it.
    QCOMPARE(w.form->Ctl<QPlainTextEdit>("MemoATxt")->toPlainText(), QString("la la la"));
    QVERIFY(w.form->isVisible());
    QVERIFY(w.dialogs.shown.empty());
    qunsetenv("XDG_DATA_HOME");
  }
};

QTEST_MAIN(NsmSessionTest)
#include "nsm_session_uitest.moc"
