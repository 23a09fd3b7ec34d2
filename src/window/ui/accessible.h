#pragma once
// What a screen reader reads out for a control: a name a person understands and, where the name
// leaves the use open, a hint. The control's objectName and caption stay as they are.
#include <QString>
#include <initializer_list>

class QWidget;

namespace qv {

// Lists (combo boxes) read out the names set here: call before the first list is made.
void InstallAccessibleNames();

void SetAccessible(QWidget* control, const QString& name, const QString& description = {});

// The tracks' family: "Track 3 solo"; track 0 is the audio file's ("Audio track solo").
QString TrackControlName(int track, const QString& what);

// The settings' controls, which the window and Properties both hold ("CBoxMOut", "CBoxRec"):
// each is named by its objectName, the same in both.
void NameSettingControls(std::initializer_list<QWidget*> controls);

// A cell of the grid: "Track 3, box 2, step 5".
QString CellPlaceName(int track, int box, int step);

}  // namespace qv
