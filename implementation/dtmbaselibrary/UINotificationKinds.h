// The kinds of IUpdateUI::Update: what the text of a notification is and
// what the control does with it. Both DTMs' controls share the kinds at the
// top; 20 to 60 mean different things to the device DTM's control and to the
// communication DTM's control. A control ignores every kind it does not
// know.
#pragma once

#include "platform/base/wintypes.h"

namespace UINotificationKind {

// One empty DTMInfo element with one attribute in single quotes, then a
// blank and "/>": state, dataSetState, isCommunicating ("1"/"0"),
// isPrivateDialogEnabled or modifiedInDevice.
constexpr LONG GlobalState = 1;
// Only to the control registered as the outside explorer view.
constexpr LONG ExplorerView = 3;
// Empty: fetch the navigation layout again and rebuild the tree.
constexpr LONG NavigationChanged = 10;
// A page layout document; applied when not empty, then the current page is
// shown.
constexpr LONG PageLayout = 12;
// A view data document; applied to the current page when not empty.
constexpr LONG ViewData = 14;
// "true": the page holds edits not yet written (the apply button is
// enabled); anything else disables it.
constexpr LONG PageModified = 30;
// "false" (not read): the keyboard focus goes to the apply button.
constexpr LONG FocusApplyButton = 70;
// Empty: the control asks the DTM to close it.
constexpr LONG CloseUserInterface = 90;

// The device DTM's control.
namespace Device {
// A page id in decimal ("9000" no sensor answers, "1000" the measurement
// group page): show that page.
constexpr LONG ShowPage = 20;
// Empty: the action has ended (busy state left, apply button disabled).
constexpr LONG ActionEnded = 22;
// Empty: the action starts (busy state entered).
constexpr LONG ActionStarted = 24;
// The sensor identification, six fields separated by ";".
constexpr LONG SensorIdentification = 40;
// "true" shows the progress bar at 0, "false" hides it, a number sets it.
constexpr LONG Progress = 50;
// A status text for the status area.
constexpr LONG StatusText = 60;
} // namespace Device

// The communication DTM's control.
namespace Comm {
// Empty: the running action has ended.
constexpr LONG ActionEnded = 20;
// Empty: an action starts.
constexpr LONG ActionStarted = 22;
// "true" enables action button 40, anything else disables it.
constexpr LONG ScanButton = 32;
// Empty: a child was attached or removed; page 200 refreshes itself.
constexpr LONG ChildChanged = 40;
// Three ";"-separated fields (a picture of the module's Resources folder
// first) for the identification area.
constexpr LONG Identification = 50;
// "true", "false" or a number, as the device DTM's Progress.
constexpr LONG Progress = 60;
} // namespace Comm

} // namespace UINotificationKind
