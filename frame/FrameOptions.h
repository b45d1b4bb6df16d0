// How a frame is set up: where its project lives, what it hands to its
// DTMs, how its scripted user answers, what it prints and how long it
// waits for a DTM.
#pragma once

#include "frame/DialogScript.h"
#include "frame/EventLog.h"
#include "frame/FrameSchemas.h"

#include <functional>
#include <string>

namespace frame {

struct FrameOptions {
    // Empty: ProjectFolder::DefaultFolder().
    std::wstring projectFolder;
    // The schema folder handed to the DTMs (switched off: none).
    FrameSchemas schemas;
    // The user level of the user information each DTM is configured with.
    std::wstring userLevel = L"maintenance";
    DialogScript dialogs;
    // The person who answers the DTMs' messages that no rule of `dialogs`
    // answers (fdtframe gui): the button pressed, or empty when nobody can
    // be asked now (the message's default is pressed then).
    std::function<std::wstring(const DialogScript::Message&)> askPerson;
    // The person asked a message with buttons that no rule of `dialogs`
    // answers (fdtframe: at the terminal, when there is one); null: the
    // message's default button.
    DialogScript::Asker ask;
    // Lines for the user, and warnings (a deferred save that failed, a DTM
    // that could not be probed); null prints nothing.
    EventLog::Printer print;
    EventLog::Printer warn;
    // The results of a command (register values, page tables, the sensors a
    // scan found) and the DTMs' progress; null: through `print`.
    EventLog::Printer data;
    EventLog::Printer progress;
    int verbosity = 0;
    // False for work that leaves the project alone (fdtframe read, write,
    // show, set) or writes it at its end only (scan): a DTM's save request
    // is answered, but nothing is written, and a DTM removed leaves the
    // folder with the next SaveProject.
    bool saveOnRequest = true;
    // How long the frame waits for a DTM's announcement (prepared to release,
    // prepared to release its communication), in milliseconds of the
    // layer's clock.
    DWORD waitBoundMs = 30000;
    // How long the frame waits for another frame to let go of the project
    // folder before it gives up.
    DWORD projectLockWaitMs = 3000;
};

} // namespace frame
