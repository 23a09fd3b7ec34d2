/*
 * Collects the file, format and sample rate for a sound export, then runs it as a background job
 * while the dialog stays usable. ExportClick copies the song and starts the job, a timer calls
 * Poll to show its progress, and Finish takes the result and frees the fields again. A non-null
 * job_ means an export is running; Open, ExportClick, CancelClick and closeEvent all branch on it.
 * The name's extension and the format box are kept in step, whichever of them changes.
 */
#include "export/ui/export_audio_dialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "audio/audio_messages.h"
#include "export/export_messages.h"
#include "export/io/audio_export.h"
#include "export/ui/export_part.h"
#include "platform/dialogs.h"
#include "record/record_rules.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/accessible.h"
#include "window/ui/window_context.h"

namespace qv {

namespace {

// Lists the filters in enum order, joined by Qt's separator, so that a filter's number is its
// format plus one. BrowseClick relies on this.
std::string Filters() {
  std::string all;
  for (int i = 0; i < kExportFormats; ++i)
    all += (i ? ";;" : "") + ExportFilter(static_cast<EExportFormat>(i));
  return all;
}

}  // namespace

TExportAudioDialog::TExportAudioDialog(IWindowContext& context, IExportHost& host, TExportPart& exports)
    : QDialog(&context.Window()), context_(context), host_(host), exports_(exports) {
  setObjectName("FormExportAudio");
  setWindowTitle(kExportAudioTitle);
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  auto* fileRow = new QHBoxLayout;
  file_ = new QLineEdit(this);
  file_->setObjectName("EditExportFile");
  file_->setMinimumWidth(360);
  browse_ = new QPushButton("...", this);
  browse_->setObjectName("BtnExportBrowse");
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(browse_);
  fields->addRow("File:", fileRow);
  SetAccessible(file_, "Export file");
  SetAccessible(browse_, "Choose export file");
  format_ = new QComboBox(this);
  format_->setObjectName("CBoxExportFormat");
  // Items follow the enum's order, which lets Format cast the index straight back.
  for (int i = 0; i < kExportFormats; ++i) format_->addItem(ExportFormatName(static_cast<EExportFormat>(i)));
  fields->addRow("Format:", format_);
  SetAccessible(format_, "Export format");
  rate_ = new QComboBox(this);
  rate_->setObjectName("CBoxExportRate");
  // The number is kept as the item's data, so the rate is read from there and not from the text.
  for (int rate : kExportRates) rate_->addItem(QString("%1 Hz").arg(rate), rate);
  fields->addRow("Sample rate:", rate_);
  SetAccessible(rate_, "Export sample rate");
  length_ = new QLabel(this);
  length_->setObjectName("LabelExportLength");
  length_->setAccessibleName("Length of the exported sound");
  length_->setWordWrap(true);
  fields->addRow("Length:", length_);
  layout->addLayout(fields);
  notes_ = new QLabel(this);
  notes_->setObjectName("LabelExportNotes");
  notes_->setWordWrap(true);
  layout->addWidget(notes_);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("GaugeExport");
  // Thousandths of the song, the unit in which Poll sets the value.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
  status_ = new QLabel(this);
  status_->setObjectName("LabelExportStatus");
  status_->setWordWrap(true);
  layout->addWidget(status_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  export_ = new QPushButton("Export", this);
  export_->setObjectName("BtnExportStart");
  export_->setDefault(true);
  cancel_ = new QPushButton("Close", this);
  cancel_->setObjectName("BtnExportCancel");
  buttons->addWidget(export_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  poll_ = new QTimer(this);
  poll_->setInterval(50);
  // Connected only after the boxes are filled: adding the first item changes the current index,
  // which would run FormatChange and ShowLength during construction.
  connect(poll_, &QTimer::timeout, this, &TExportAudioDialog::Poll);
  connect(browse_, &QPushButton::clicked, this, &TExportAudioDialog::BrowseClick);
  connect(export_, &QPushButton::clicked, this, &TExportAudioDialog::ExportClick);
  connect(cancel_, &QPushButton::clicked, this, &TExportAudioDialog::CancelClick);
  connect(format_, &QComboBox::currentIndexChanged, this, &TExportAudioDialog::FormatChange);
  connect(rate_, &QComboBox::currentIndexChanged, this, [this] { ShowLength(); });
  // textEdited fires for typing only, so the setText calls elsewhere in the dialog do not come
  // back here.
  connect(file_, &QLineEdit::textEdited, this, &TExportAudioDialog::FileEdited);
}

EExportFormat TExportAudioDialog::Format() const {
  return static_cast<EExportFormat>(format_->currentIndex());
}

// Gives the name the extension of the new format and renews the size estimate. An empty name stays
// empty.
void TExportAudioDialog::FormatChange(int) {
  const std::string name = file_->text().toStdString();
  if (!name.empty()) {
    const QString shown = QString::fromStdString(ExportNameForFormat(name, Format()));
    // An unchanged name is not set again, because setText would move the cursor to the end while
    // the user is typing.
    if (shown != file_->text()) file_->setText(shown);
  }
  ShowLength();
}

void TExportAudioDialog::FileEdited(const QString& text) {
  // Only a whole extension counts: "song.fl" on its way to ".flac" leaves the box alone.
  EExportFormat typed;
  if (!ExportFormatOfExtension(text.toStdString(), typed)) return;
  // The current format goes along because ".wav" alone cannot tell the three WAV formats apart.
  const EExportFormat format = ExportFormatFor(text.toStdString(), Format());
  if (format != Format()) format_->setCurrentIndex(static_cast<int>(format));  // the name keeps its extension
}

void TExportAudioDialog::ShowLength() {
  TProject song;
  {
    // The lock is held just for the copy; the length is then worked out without holding up other
    // users of the song.
    std::lock_guard lock(SongLock());
    song = context_.Song();
  }
  const std::int64_t us = ExportSongLengthUs(song);
  // The warning takes the place of both length and size. ExportClick does the check that actually
  // refuses the export.
  if (us > kMaxExportUs) {
    length_->setText(QString::fromStdString(ExportTooLongMessage(us)));
    return;
  }
  std::string text = ExportLengthText(us);
  // A rate of 0 bytes a second means there is no estimate, and the size is left out.
  if (const std::int64_t perSecond = ExportBytesPerSecond(Format(), rate_->currentData().toInt())) {
    char size[48];
    // The first division turns microseconds into seconds, the second bytes into megabytes of a
    // million: 176400 bytes a second for 180 seconds shows as 31.8 MB.
    std::snprintf(size, sizeof size, ", about %.1f MB", static_cast<double>(perSecond) * us / 1e6 / 1e6);
    text += size;
  }
  length_->setText(QString::fromStdString(text));
}

TExportAudioDialog::~TExportAudioDialog() = default;  // a running job is cancelled and joined

// While a job runs, the dialog is only brought to the front, so that the fields and progress keep
// describing that job. Otherwise the notes, rate, folder and length are renewed from the current
// state.
void TExportAudioDialog::Open() {
  if (!job_) {
    std::string notes;
    if (context_.Song().RepeatCount <= 0) notes += kOnceThroughNote;
    if (host_.ExternalMidiOut())
      notes += (notes.empty() ? "" : "\n") + std::string(kExternalMidiNote);
    notes_->setText(QString::fromStdString(notes));
    notes_->setVisible(!notes.empty());
    // Starts at the rate the sound graph runs at; any rate but 48000 selects the first entry. This
    // depends on the order of kExportRates.
    rate_->setCurrentIndex(host_.GraphSampleRate() == 48000 ? 1 : 0);
    // In the folder of the last export of any kind (a MIDI file written since moves it), with
    // the name shown before, else the song's.
    namespace fs = std::filesystem;
    std::string name = fs::path(file_->text().toStdString()).filename().string();
    if (name.empty())
      name = ExportFileName(context_.App().Files.sProjName.empty()
                                ? std::string("Untitled")
                                : fs::path(context_.App().Files.sProjName).stem().string(),
                            Format());
    file_->setText(QString::fromStdString((fs::path(exports_.ExportDialogFolder()) / name).string()));
    ShowLength();
    status_->clear();
    progress_->setValue(0);
    ShowIdle(true);
  }
  show();
  raise();
  activateWindow();
}

// Locks the fields that describe the export while it runs. The second button stays enabled, as it
// is the way to cancel, and its label follows what CancelClick will do.
void TExportAudioDialog::ShowIdle(bool idle) {
  for (QWidget* w :
       {static_cast<QWidget*>(file_), static_cast<QWidget*>(format_), static_cast<QWidget*>(rate_),
        static_cast<QWidget*>(browse_), static_cast<QWidget*>(export_)})
    w->setEnabled(idle);
  cancel_->setText(idle ? "Close" : "Cancel");
}

void TExportAudioDialog::BrowseClick() {
  // The file dialog counts filters from 1, and it returns the user's choice in the same variable.
  int filter = format_->currentIndex() + 1;
  const std::string chosen =
      context_.Dialogs().SaveFileFiltered(kExportAudioTitle, Filters(), file_->text().toStdString(), filter);
  if (chosen.empty()) return;
  // A number out of range leaves the format as it was.
  if (filter >= 1 && filter <= kExportFormats) format_->setCurrentIndex(filter - 1);
  // The chosen name has the last word: its extension may still overrule the filter.
  const EExportFormat format = ExportFormatFor(chosen, Format());
  // Set before the format box, so that FormatChange works on the new name and not on the old one.
  file_->setText(QString::fromStdString(ExportFileName(chosen, format)));
  format_->setCurrentIndex(static_cast<int>(format));
}

// Settles name, format and length, asks before replacing a file and then starts the job. Every
// early return comes before job_ is set, so a refused export leaves the dialog idle.
void TExportAudioDialog::ExportClick() {
  if (job_) return;
  const std::string typed = file_->text().trimmed().toStdString();
  if (typed.empty()) {
    BrowseClick();
    if (file_->text().trimmed().isEmpty()) return;
    // Runs again with the chosen name. The field is not blank by now, so this does not repeat; a
    // cancelled choice has already returned above.
    ExportClick();
    return;
  }
  // The job works from this copy, so edits made during the export do not reach it.
  TProject song;
  {
    std::lock_guard lock(SongLock());
    song = context_.Song();
  }
  ShowLength();
  if (const std::string problem = ExportMessage(ExportLengthProblem(song)); !problem.empty()) {
    status_->setText(QString::fromStdString(problem));
    context_.Dialogs().ShowMessage(problem);
    return;
  }
  TAudioExportSettings settings;
  settings.Format = ExportFormatFor(typed, Format());
  // The settled format and name are shown in the fields before the question, so the user sees
  // exactly what will be written.
  format_->setCurrentIndex(static_cast<int>(settings.Format));
  settings.OutPath = ExportFileName(typed, settings.Format);
  file_->setText(QString::fromStdString(settings.OutPath));
  std::error_code ec;
  if (std::filesystem::exists(settings.OutPath, ec) &&
      context_.Dialogs().Confirm(ReplaceQuestion(settings.OutPath), TDlgButtons::YesNo) != TDlgAnswer::Yes)
    return;
  settings.Rate = rate_->currentData().toInt();
  // Without an open track 0 the audio file stays unset, even if the project names one.
  if (host_.Track0Open()) settings.AudioFile = context_.App().Files.sOrigFile;
  settings.Effect = host_.RunningEffect();
  exports_.RememberExportFolder(settings.OutPath);
  // settings is moved from here, so its path had to be remembered before. From this line on job_
  // marks the export as running.
  job_ = std::make_unique<TAudioExportJob>(song, std::move(settings));
  progress_->setValue(0);
  status_->setText("Exporting...");
  ShowIdle(false);
  poll_->start();
}

void TExportAudioDialog::CancelClick() {
  if (job_) {
    job_->Cancel();  // the job ends within a block; Poll finishes it
    return;
  }
  close();
}

// Runs on the GUI thread and reads the job's counters through atomic loads, so the widgets are
// never touched from the worker.
void TExportAudioDialog::Poll() {
  if (!job_) return;
  const TAudioExportProgress& p = job_->Progress();
  const std::int64_t total = p.TotalUs.load(), done = p.DoneUs.load();
  // The total stays 0 until it is known, and the bar then waits. 90 of 180 seconds gives 500; the
  // limit of 1000 holds it if the work done exceeds the total.
  if (total > 0) progress_->setValue(static_cast<int>(std::min<std::int64_t>(1000, done * 1000 / total)));
  status_->setText(QString::fromStdString("Exporting... " + ExportProgressText(done / 1e6, total / 1e6)));
  if (job_->Done()) Finish();
}

void TExportAudioDialog::Finish() {
  poll_->stop();
  // Taken out of job_ first, so the dialog already counts as idle if events arrive while a message
  // is shown. The local pointer keeps the result alive until the function ends.
  const std::unique_ptr<TAudioExportJob> job = std::move(job_);
  const TAudioExportResult& r = job->Result();
  ShowIdle(true);
  // Checked before Ok, so the user's own cancel shows a status line and no error message.
  if (r.Cancelled) {
    progress_->setValue(0);
    status_->setText(kExportCancelled);
    return;
  }
  if (!r.Ok) {
    progress_->setValue(0);
    const std::string message = ExportMessage(r.Error);
    status_->setText(QString::fromStdString(message));
    context_.Dialogs().ShowMessage(message);
    return;
  }
  progress_->setValue(1000);
  std::string text = ExportDoneMessage(job->Settings().OutPath);
  // The export succeeded even with these notes; each names a sample file that had a problem.
  for (const TSampleFileError& note : r.Notes) text += "\n" + SampleFileMessage(note);
  status_->setText(QString::fromStdString(text));
}

bool TExportAudioDialog::event(QEvent* event) {
  // The dialog stays open beside the window, where the repeat count or the tempo may change.
  if (event->type() == QEvent::WindowActivate && !job_) ShowLength();
  return QDialog::event(event);
}

// Closing the window during an export cancels it and waits for it here. Finish is not run, so no
// result or message appears, and the dialog is ready for the next Open.
void TExportAudioDialog::closeEvent(QCloseEvent* event) {
  if (job_) {
    job_->Cancel();
    job_.reset();  // waits the block it renders, and removes the partial file
    poll_->stop();
    ShowIdle(true);
  }
  QDialog::closeEvent(event);
}

}  // namespace qv
