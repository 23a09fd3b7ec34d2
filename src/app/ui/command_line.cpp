/*
 * Reads the command line into one action with its data, or into a message that says what is wrong
 * with it, and tells beforehand whether the window could reach a display. Build declares the
 * program's options, the export modes and Qt's own options to one parser; ReadCommandLine then
 * checks the result step by step and returns at the first error. MissingDisplay uses the platform
 * and display it kept, and falls back on the environment.
 */
#include "app/ui/command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <xcb/xcb.h>
#include <cstdlib>
#include <string_view>

#include "app/program_version.h"

namespace qv {
namespace {

// Qt's own options, which the window's QApplication takes out of the command line itself.
constexpr const char* kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title"};
// Kept apart from the list above because these take no value: declared as value options they would
// swallow the next argument.
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

QString Q(const char* s) { return QString::fromUtf8(s); }
// The way back from fromLocal8Bit in ReadCommandLine, so paths return to the encoding of the
// locale.
std::string Str(const QString& s) { return s.toLocal8Bit().toStdString(); }

// The option objects are kept so that ReadCommandLine can ask the parser about the same ones Build
// added. Modes follows the order of ExportModes(), and an index found in one is used in the other.
struct TOptions {
  QCommandLineOption Help{{"h", "help"}, "Show this help and exit."};
  QCommandLineOption Version{{"v", "version"}, "Print the program's name and version and exit."};
  QCommandLineOption AudioFile{"audio-file",
                               "The audio file of --export-audio and --export-karaoke instead of the "
                               "project's own.",
                               "FILE"};
  QCommandLineOption Rate{"rate", "The sample rate of --export-audio: 44100 (the default) or 48000.", "RATE"};
  QCommandLineOption Jobs{"jobs",
                          "The threads --export-audio renders on: 1 to 64 (by default the machine's "
                          "cores); the file is the same with any number.",
                          "N"};
  QCommandLineOption ListEffects{"list-effects",
                                 "Print the installed LV2 effects, their URI and name one a line, and exit."};
  QCommandLineOption Effect{"effect",
                            "The effect on track 0 for --export-audio instead of the project's: an LV2 "
                            "effect's URI or bundle folder, a VST 2 .so file or a VST 3 bundle.",
                            "PLUGIN"};
  QCommandLineOption EffectParam{"effect-param",
                                 "A parameter of --effect set for the export (repeatable): an LV2 control "
                                 "port's symbol or a VST parameter's index, and its value.",
                                 "NAME=VALUE"};
  std::vector<QCommandLineOption> Modes;
  QStringList ValueNames;  // every option that takes a value
};

void Build(QCommandLineParser& parser, TOptions& o) {
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);  // -platform, as Qt reads it
  for (const TExportMode& m : ExportModes()) {
    // The parser wants names without dashes, so mid(2) makes "export-audio" of "--export-audio".
    o.Modes.emplace_back(Q(m.Flag).mid(2), Q(m.Help), Q(m.Value));
    o.ValueNames << o.Modes.back().names();
  }
  // The help lists the options in the order they are added here.
  parser.addOption(o.Help);
  parser.addOption(o.Version);
  parser.addOption(o.ListEffects);
  for (const QCommandLineOption& mode : o.Modes) parser.addOption(mode);
  parser.addOption(o.AudioFile);
  parser.addOption(o.Rate);
  parser.addOption(o.Jobs);
  parser.addOption(o.Effect);
  parser.addOption(o.EffectParam);
  o.ValueNames << o.AudioFile.names() << o.Rate.names() << o.Jobs.names() << o.Effect.names() << o.EffectParam.names();
  // Qt's options must be declared, or parse would report them as unknown; they stay out of the
  // help's option list.
  for (const char* name : kQtValueOptions) {
    QCommandLineOption qt(Q(name), QString(), "VALUE");
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
    o.ValueNames << Q(name);
  }
  for (const char* name : kQtFlags) {
    QCommandLineOption qt(Q(name));
    qt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt);
  }
  parser.addPositionalArgument(
      "PROJECT.qvy", "The project the window opens, or the one an export mode writes.", "[PROJECT.qvy]");
}

std::string HelpText(const QCommandLineParser& parser) {
  std::string text = "Usage: quintavel [OPTION...] [PROJECT.qvy]\n";
  for (const TExportMode& m : ExportModes()) text += std::string("       quintavel ") + m.Usage + "\n";
  text +=
      "\nWithout an export mode the window opens, with PROJECT.qvy when one is given. An export mode\n"
      "writes the song of PROJECT.qvy as Play from the start sends it, until the song stops by itself\n"
      "(a song without a repeat count: once through its arrangement), with no window, display or\n"
      "sound server.\n\n";
  const QString options = parser.helpText();
  // Drops the usage line that Qt puts in front, since the text above has its own. If "Options:" is
  // not found, indexOf gives -1, max makes it 0 and the whole text stays.
  text += Str(options.mid(std::max<qsizetype>(0, options.indexOf("Options:"))));
  text +=
      "\nQt's own options (-platform, -style, -session ...) are passed to Qt.\n"
      "Exit status: 0 done; 1 a failed export, or no display for the window; 2 a wrong command line.\n";
  return text;
}

// The option as the command line spelled it: -x or --x.
std::string Spelled(const QStringList& args, const QString& name) {
  // Skips the program's name and takes the first argument that fits, without its value:
  // "-rate=48000" gives "-rate".
  for (const QString& a : args.mid(1))
    for (const QString& dashes : {QString("--"), QString("-")})
      if (a == dashes + name || a.startsWith(dashes + name + "=")) return Str(dashes + name);
  return Str("--" + name);
}

}  // namespace

TCommandLine ReadCommandLine(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  // The parser takes the first entry for the program's name, so an empty argv is given one.
  if (args.isEmpty()) args << "quintavel";
  QCommandLineParser parser;
  TOptions o;
  Build(parser, o);
  TCommandLine line;
  // Turns the line into an error and returns a copy of it, so each check below can end with one
  // return.
  const auto wrong = [&line](const std::string& why) {
    line.Action = TCommandLine::EAction::Wrong;
    line.Text = why;
    return line;
  };
  // parse only reports, where process would print and exit by itself; here the caller decides what
  // to do.
  if (!parser.parse(args)) {
    if (!parser.unknownOptionNames().isEmpty())
      return wrong("unknown option " + Spelled(args, parser.unknownOptionNames().first()) + " (see --help)");
    QString last = args.last();
    while (last.startsWith('-')) last.remove(0, 1);
    // An option without "=" takes the next argument as its value, so only the last argument can
    // lack one: a final "--rate" becomes "rate" and is found in ValueNames.
    if (o.ValueNames.contains(last)) return wrong(Str(args.last()) + " needs a value (see --help)");
    return wrong(Str(parser.errorText()) + " (see --help)");
  }
  // Comes before the checks on modes and projects, so --help answers even beside options that do
  // not go together. Help wins over version.
  if (parser.isSet(o.Help) || parser.isSet(o.Version)) {
    line.Action = TCommandLine::EAction::Print;
    line.Text = parser.isSet(o.Help) ? HelpText(parser) : QUINTAVEL_NAME " " QUINTAVEL_VERSION "\n";
    return line;
  }
  if (parser.isSet(o.ListEffects)) {
    line.Action = TCommandLine::EAction::ListEffects;
    return line;
  }
  const TExportMode* mode = nullptr;
  // Goes through all the modes, so that a second one is refused with both names in the message.
  for (std::size_t i = 0; i < o.Modes.size(); ++i) {
    if (!parser.isSet(o.Modes[i])) continue;
    if (mode)
      return wrong(std::string("one export mode at a time: ") + mode->Flag + " and " + ExportModes()[i].Flag +
                   " (see --help)");
    mode = &ExportModes()[i];
  }
  // Pairs each option with whether the chosen mode takes it. Without a mode Taken is false
  // throughout, so "--rate 48000" alone is refused rather than ignored.
  const struct {
    const QCommandLineOption& Option;
    bool Taken;
  } modeOptions[] = {{o.AudioFile, mode && mode->TakesAudioFile},
                     {o.Rate, mode && mode->TakesRate},
                     {o.Jobs, mode && mode->TakesJobs},
                     {o.Effect, mode && mode->TakesEffect},
                     {o.EffectParam, mode && mode->TakesEffect}};
  for (const auto& m : modeOptions)
    if (parser.isSet(m.Option) && !m.Taken)
      return wrong("unknown option " + Spelled(args, m.Option.names().first()) +
                   (mode ? std::string(" for ") + mode->Flag : std::string(" without an export mode")) +
                   " (see --help)");
  const QStringList plain = parser.positionalArguments();
  if (!mode) {
    // The window opens with no project or with one; an export below needs exactly one.
    if (plain.size() > 1) return wrong("one project at a time, not also " + Str(plain[1]) + " (see --help)");
    line.Platform = Str(parser.value("platform"));
    line.Display = Str(parser.value("display"));
    return line;
  }
  if (plain.size() != 1) return wrong(std::string("usage: quintavel ") + mode->Usage);
  line.Action = TCommandLine::EAction::Export;
  line.Export.Mode = mode;
  // Asks by the same dashless name that Build registered.
  line.Export.Out = Str(parser.value(Q(mode->Flag).mid(2)));
  line.Export.Project = Str(plain[0]);
  if (parser.isSet(o.AudioFile)) line.Export.AudioFile = Str(parser.value(o.AudioFile));
  // Rate and Jobs are passed on as text; their ranges are not checked here.
  if (parser.isSet(o.Rate)) line.Export.Rate = Str(parser.value(o.Rate));
  if (parser.isSet(o.Jobs)) line.Export.Jobs = Str(parser.value(o.Jobs));
  // The table above cannot catch this, since a mode that takes effects accepts either option on
  // its own.
  if (parser.isSet(o.EffectParam) && !parser.isSet(o.Effect))
    return wrong(Spelled(args, "effect-param") + " needs --effect (see --help)");
  if (parser.isSet(o.Effect)) line.Export.Effect = Str(parser.value(o.Effect));
  // values holds every use of the option in command-line order, so repeated parameters keep their
  // sequence.
  for (const QString& param : parser.values(o.EffectParam)) line.Export.EffectParams.push_back(Str(param));
  return line;
}

// Returns an empty text when nothing speaks against opening the window, else the reason for the
// user. It first finds whether the platform needs a display at all, then whether one is named, and
// last tries to connect to the X display.
std::string MissingDisplay(const TCommandLine& line) {
  // A variable that is set but empty counts as not set.
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  std::string platform = line.Platform;
  // The command line's platform goes before the environment's.
  if (platform.empty() && set("QT_QPA_PLATFORM")) platform = std::getenv("QT_QPA_PLATFORM");
  // Qt's default and the window systems need a display; offscreen, vnc, eglfs and the like do not.
  bool windowSystem = platform.empty(), x11Only = false;
  // The platform may be a list: "wayland;xcb" gives "wayland", drops 8 characters with the
  // separator, then gives "xcb". starts_with also accepts entries with a suffix, such as
  // "wayland-egl".
  for (std::string_view rest = platform; !rest.empty();) {
    const std::string_view entry = rest.substr(0, rest.find(';'));
    windowSystem = windowSystem || entry.starts_with("xcb") || entry.starts_with("wayland");
    x11Only = x11Only || (entry.starts_with("xcb") && platform.find("wayland") == std::string::npos);
    // The last entry has no separator after it, and min keeps remove_prefix within the string: for
    // "xcb" it drops 3, not 4.
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
  }
  if (!windowSystem) return {};
  std::string modes;
  for (const TExportMode& m : ExportModes()) modes += std::string(modes.empty() ? "" : ", ") + m.Flag;
  const std::string noneNeeded = "; the export modes (" + modes + ") need none (see --help)";
  // With xcb asked for and no wayland in the list, a Wayland compositor is no help, so only an X
  // display counts.
  const bool wayland = !x11Only && set("WAYLAND_DISPLAY");
  if (line.Display.empty() && !set("DISPLAY") && !wayland)
    return "the window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set)" + noneNeeded;
  // Past this line either the option or DISPLAY holds a name, so getenv below does not return
  // null.
  if (wayland && line.Display.empty()) return {};  // Qt goes to the Wayland compositor
  // The X display is tried as Qt will try it, so that one that does not answer is told, not a crash.
  const std::string display = line.Display.empty() ? std::getenv("DISPLAY") : line.Display;
  // xcb_connect gives a connection object even when it fails, so the error is asked for separately
  // and the object is released in both cases.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (reached) return {};
  return "the window cannot reach the display \"" + display + "\"" + noneNeeded;
}

}  // namespace qv
