/*
 * Passes the stored action id to the view manager, which must outlive the command.
 */
#include "ProcessActionCommand.h"

#include "Views/ViewManager.h"

void ProcessActionCommand::Execute(ICoreServices&) { m_views.OnAction(m_actionId); }
