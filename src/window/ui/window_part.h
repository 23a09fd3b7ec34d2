#pragma once
// What every part of the main window stands on: the context it is given when it is made and
// the narrow interface of its own to the rest of the window, its host. A part also shows and
// keeps its share of the properties' settings, and builds its controls under a parent.
// GUI thread only.
#include <QObject>

class QWidget;

namespace qv {

struct TPropSettings;
class IWindowContext;

template <class THost>
class TWindowPart : public QObject {
 protected:
  TWindowPart(IWindowContext& context, THost& host, QObject* parent = nullptr)
      : QObject(parent), context_(context), host_(host) {}

  IWindowContext& context_;
  THost& host_;
};

}  // namespace qv
