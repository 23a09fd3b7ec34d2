// The order of the device lists: entry 0 is the server's default, a real input comes before the
// monitors of outputs, and the rest keep the server's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "soundserver/io/audio_devices.h"

namespace {

enum Kind { Out, DefaultOut, In, DefaultIn, Monitor, DefaultMonitor };

qv::TAudioDevice Device(const std::string& name, Kind kind) {
  qv::TAudioDevice d;
  d.name = name;
  d.id = name;
  const bool output = kind == Out || kind == DefaultOut;
  (output ? d.outputChannels : d.inputChannels) = 2;
  d.isDefaultOutput = kind == DefaultOut;
  d.isDefaultInput = kind == DefaultIn || kind == DefaultMonitor;
  if (kind == Monitor || kind == DefaultMonitor) d.id = name + ".monitor";
  return d;
}

std::vector<std::string> Names(const std::vector<qv::TAudioDevice>& devices) {
  std::vector<std::string> names;
  for (const auto& d : devices) names.push_back(d.name);
  return names;
}

TEST(DeviceOrder, DefaultsFirstRealInputsBeforeMonitorsOtherwiseTheServersOrder) {
  const struct {
    const char* what;
    std::vector<qv::TAudioDevice> listed;
    std::vector<std::string> shown;
  } cases[] = {
      {"the second sink and a source are the defaults",
       {Device("Sink A", Out), Device("Sink B", DefaultOut), Device("Monitor of Sink A", Monitor),
        Device("Monitor of Sink B", Monitor), Device("Mic", DefaultIn)},
       {"Sink B", "Sink A", "Mic", "Monitor of Sink A", "Monitor of Sink B"}},
      {"a line in that is not the default still comes before the monitors",
       {Device("Monitor of Sink A", Monitor), Device("Sink A", DefaultOut), Device("Line in", In),
        Device("Mic", DefaultIn), Device("Headset mic", In)},
       {"Sink A", "Mic", "Line in", "Headset mic", "Monitor of Sink A"}},
      {"a monitor the user made the default is entry 0",
       {Device("Sink A", DefaultOut), Device("Mic", In), Device("Monitor of Sink A", DefaultMonitor)},
       {"Sink A", "Monitor of Sink A", "Mic"}},
      {"no default at all keeps the server's order",
       {Device("Sink A", Out), Device("Sink B", Out), Device("Monitor of Sink B", Monitor), Device("Mic", In)},
       {"Sink A", "Sink B", "Mic", "Monitor of Sink B"}},
      {"nothing listed", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(qv::InListOrder(c.listed)), c.shown) << c.what;
}

// A monitor is told by the server's name for it or, where the server names it otherwise, by the
// words the lists show.
TEST(DeviceOrder, MonitorsAreToldByTheirServerNameOrTheirListedName) {
  qv::TAudioDevice byId = Device("Sink A (Monitor)", In);
  byId.id = "alsa_output.pci.analog-stereo.monitor";
  qv::TAudioDevice byName = Device("Monitor of Sink A", In);
  byName.id = "some_source";
  const qv::TAudioDevice mic = Device("Microphone monitor", In);  // a real input's own name
  EXPECT_TRUE(qv::IsMonitor(byId));
  EXPECT_TRUE(qv::IsMonitor(byName));
  EXPECT_FALSE(qv::IsMonitor(mic));
  EXPECT_FALSE(qv::IsMonitor(Device("Sink A", Out)));
}

}  // namespace

// Two sinks the server describes alike are two entries the user can tell apart, and each keeps
// its own name whichever of them is the default; a sink and a source that share words do not.
TEST(DeviceOrder, DevicesDescribedAlikeAreToldApartByTheServersName) {
  const auto sink = [](const std::string& id, const std::string& name, bool isDefault) {
    qv::TAudioDevice d = Device(name, isDefault ? DefaultOut : Out);
    d.id = id;
    return d;
  };
  const auto monitor = [](const std::string& id) {
    qv::TAudioDevice d = Device("Monitor of Speakers", Monitor);
    d.id = id;
    return d;
  };
  const struct {
    const char* what;
    std::vector<qv::TAudioDevice> listed;
    std::vector<std::string> shown;
  } cases[] = {
      {"two sinks of one description",
       {sink("card_a", "Speakers", true), sink("card_b", "Speakers", false), sink("usb", "USB-Headset", false)},
       {"Speakers (card_a)", "Speakers (card_b)", "USB-Headset"}},
      {"the other one the default: the same names",
       {sink("card_b", "Speakers", true), sink("card_a", "Speakers", false), sink("usb", "USB-Headset", false)},
       {"Speakers (card_b)", "Speakers (card_a)", "USB-Headset"}},
      {"a sink and a source of one description", {sink("card_a", "Speakers", true), Device("Speakers", In)},
       {"Speakers", "Speakers"}},
      {"two monitors of sinks described alike",
       {monitor("card_a.monitor"), monitor("card_b.monitor")},
       {"Monitor of Speakers (card_a.monitor)", "Monitor of Speakers (card_b.monitor)"}},
      {"names all different", {sink("a", "A", true), sink("b", "B", false)}, {"A", "B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(qv::TellApart(c.listed)), c.shown) << c.what;
}

// A stream opens the device by the name a list shows: also one written while a device described
// alike was there (or before it came), and only in its own direction.
TEST(DeviceOrder, AStreamFindsTheDeviceByTheNameShownWhateverItsTwinsDo) {
  const auto sink = [](const std::string& id, const std::string& name) {
    qv::TAudioDevice d = Device(name, Out);
    d.id = id;
    return d;
  };
  const std::vector<qv::TAudioDevice> alone{sink("card_a", "Speakers"), sink("usb", "USB-Headset")};
  const std::vector<qv::TAudioDevice> twins =
      qv::TellApart({sink("card_b", "Speakers"), sink("card_a", "Speakers"), Device("Mic", In)});
  const struct {
    const char* what;
    const std::vector<qv::TAudioDevice>& devices;
    std::string wanted;
    bool output;
    std::string found;  // its id; empty: none
  } cases[] = {
      {"its name", alone, "USB-Headset", true, "usb"},
      {"its name beside a twin that has gone", alone, "Speakers (card_a)", true, "card_a"},
      {"another twin's name", alone, "Speakers (card_b)", true, ""},
      {"a twin by its name", twins, "Speakers (card_a)", true, "card_a"},
      {"the bare description of twins: the first", twins, "Speakers", true, "card_b"},
      {"not in the other direction", twins, "Mic", true, ""},
      {"an input", twins, "Mic", false, "Mic"},
      {"no name", alone, "", true, ""},
  };
  for (const auto& c : cases) {
    const qv::TAudioDevice* d = qv::DeviceNamed(c.devices, c.wanted, c.output);
    EXPECT_EQ(d ? d->id : std::string(), c.found) << c.what;
  }
}
