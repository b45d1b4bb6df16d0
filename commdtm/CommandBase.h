// An item of the communication DTM's command worker: bus scans and page
// actions. The worker runs it once and deletes it.
#pragma once

class ICoreServices;

class CommandBase {
public:
    virtual ~CommandBase();
    virtual void Execute(ICoreServices& core) = 0;
};
