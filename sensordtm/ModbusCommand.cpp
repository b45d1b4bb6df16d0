/*
 * Runs queued work against the device core: each Execute hands its job to the Modbus client, view
 * manager, data logger or sensor verification. Connecting and disconnecting ask IsConnected first
 * and drop their failures, while the other commands let exceptions through to whoever runs them.
 */
#include "ModbusCommand.h"

#include "BaseException.h"
#include "DTMCoreImpl.h"
#include "DataLogger.h"
#include "ITalModbusAccessSynchron.h"
#include "ModbusHandler.h"
#include "ViewManager.h"

// The cast selects the overload for any core; without it this call would choose itself again and
// recurse without end.
void ConnectCommand::Execute(CDTMCoreImpl& core) { Execute(static_cast<IRegisterAccessCore&>(core)); }

void ConnectCommand::Execute(IRegisterAccessCore& core)
{
    try {
        if (m_access->IsConnected())
            return;
        m_access->Connect(core.GetDtmSystemTag(), core.GetDeviceTypeIndex(), core.GetTcpAddress(), core.GetTcpPort(),
                          core.GetSlaveAddress());
    } catch (...) {
        // A connection that failed shows itself at the next register pass.
        ConvertCaughtException(ZEL_LOCATION());
    }
}

void DisconnectCommand::Execute(CDTMCoreImpl&)
{
    try {
        if (m_access->IsConnected())
            m_access->Disconnect();
    } catch (...) {
        ConvertCaughtException(ZEL_LOCATION());
    }
}

void ShowViewCommand::Execute(CDTMCoreImpl& core) { core.GetViewManager().ShowView(m_viewId); }

void ProcessActionCommand::Execute(CDTMCoreImpl& core) { core.GetViewManager().ProcessAction(m_actionId); }

void GetSensorIdentificationCommand::Execute(CDTMCoreImpl& core)
{
    ModbusHandler handler(static_cast<IDeviceCore*>(&core));
    handler.VerifySensor(false);
}

void DataLoggingCommand::Execute(CDTMCoreImpl& core) { core.GetDataLogger().ReadSensor(); }
