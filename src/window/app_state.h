#pragma once
// Run-time state of the program beside the song: flags, undo counters, transport, file names.
#include <string>

namespace qv {

struct TUndoState {
  int iUndoNrMax = 1;
  int iUndoNr = 1;
  std::string sUndoProjName;
  bool WriteUndoProj = false;
  bool WritingUndoProj = true;  // no snapshot until the start-up snapshot is written
  bool LoadUndoProj = false;
  bool NewProjOpened = false;
  bool TextChanged = false;
  std::string OpenedProj;
};

struct TTransport {
  bool Stoppa = false;
  bool SeqStop = false;
  bool Paused = false;
  bool PlayingA = false;
  bool Recording = false;
  bool PlayAKar = false;
  int StepNr = 0;  // 1..16 the next step; 0 before the first; 20 while a stop is in progress
  int Lnr = 0;
  int PlydSBxs = 0;
  int TotPlydSBxs = 0;
  int TotCells = 0;
  int iTimeSec = 0;
};

struct TFileNames {
  std::string sProjName;
  std::string sNewProjName;
  std::string sOrigFile;
  std::string sTxtFileName;
  std::string sRecFileName;
  std::string sAppDir;
  std::string sAppName;
  std::string sTempDir;
  std::string sStrtFileName;
};

struct TAppState {
  TUndoState Undo;
  TTransport Transport;
  TFileNames Files;
  // Deferred requests that Stop completes.
  bool WillOpenProj = false;
  bool WillCloseProj = false;
  bool WillCloseApp = false;
  bool WillOpenA = false;
  bool WillImport = false;
  bool WillOpenVst = false;
  bool ClosingVst = false;   // the effect window closes as a step of Stop or Properties OK
  bool PropVstStop = false;  // ... and that step is the Properties OK
  bool PropOKStop = false;
  bool PropPlaying = false;
  bool RecAfterProp = false;  // Rec pressed while the Properties apply ran: pressed at its end
  bool Progress = false;  // busy
  bool ProjChange = false;
  bool CellUsed = false;
  bool ReadyClose = false;
  bool ClosingRec = false;
  bool WasPlay = false;  // a manual-entry button went down during play: Stop keeps it down
  bool ClosingProj = false;
  bool LoadStartFile = false;
  bool ChooseProp = false;
  bool LoadDemo = false;
  // An unreadable properties file is kept as it is: never saved over in this run, and its
  // reason told once at start-up (PropReadError emptied once shown).
  bool PropFileKept = false;
  std::string PropReadError;
  std::string PropMovedTo;  // where a properties file too large to read was moved; told once
  bool DlgBox = false;
  bool WarnaRecDev = true;  // the warning about a missing record device is still due
  int FChannel = 1;
  int NoteNr = 36;
  int iChInstr = 0;
  // Lyric timing and the held modifiers, written by the main window's key handlers.
  bool AddProgress = false;   // a lyric timing run is active
  bool Mata = true;           // the next Ctrl or Return press may record a word
  bool ResetRpt_Dly = false;  // Ctrl or Shift held
  bool DoPosChange = false;   // Ctrl or Shift held
  // Ready flags of the seven windows.
  bool FrmMainReady = false;
  bool FrmAboutReady = false;
  bool FrmPropReady = false;
  bool FrmAddToAReady = false;
  bool FrmGuideReady = false;
  bool FrmLargeKeysReady = false;
  bool FrmVstEffReady = false;
  bool AllWindowsReady() const {
    return FrmMainReady && FrmAboutReady && FrmPropReady && FrmAddToAReady && FrmGuideReady &&
           FrmLargeKeysReady && FrmVstEffReady;
  }
};

inline constexpr const char* kBusyMessage = "Quintavel is busy, please try again later.";
// The refusal of a Play, a Record or a key while a take runs.
inline constexpr const char* kRecordingInProgress = "Recording in progress";

}  // namespace qv
