// A page action asked for by the user interface, run on the command worker.
#pragma once

#include "CommandBase.h"

#include "platform/com/bstr.h"

class ViewManager;

class ProcessActionCommand : public CommandBase {
public:
    ProcessActionCommand(ViewManager& views, LONG actionId) : m_views(views), m_actionId(actionId) {}
    void Execute(ICoreServices& core) override;

private:
    ViewManager& m_views;
    LONG m_actionId;
};
