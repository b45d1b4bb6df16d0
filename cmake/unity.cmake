# Sources that do not share a unity batch (ZEL_UNITY_BUILD): their
# file-local names (constants, helpers, type aliases in anonymous
# namespaces) clash with those of another source of their target. Each is
# compiled on its own; a new source that clashes joins the list of its
# folder.
function(zel_unity_skip folder)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/${folder}/)
  set_source_files_properties(${ARGN} DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

zel_unity_skip(commdtm BTFunction.cpp CommandSet.cpp DongleFunction.cpp FWUpdateDornalux.cpp
  ModbusTransfer.cpp ProtocolFunction.cpp QuorAdapterFunction.cpp TransactionJob.cpp Views/ComOperatorView.cpp
  Views/ComPasswordView.cpp Views/DeviceTableView.cpp Views/FwUpdateBTSensorView.cpp
  Views/FwUpdateWirelessAdapterView.cpp)

zel_unity_skip(dtmgui NavigationArea.cpp TooltipRelay.cpp)

zel_unity_skip(frame BusCommands.cpp Demo.cpp DtmCatalog.cpp PageTable.cpp ProjectFolder.cpp)

zel_unity_skip(implementation/dtmbaselibrary Channel.cpp DTMBaseImpl.cpp DTMInformationDocumentImpl.cpp
  DTMParameterDocumentImpl.cpp DTMProxy.cpp)

zel_unity_skip(interfaces CommDTMInterfaceProxy.cpp)

zel_unity_skip(platform/base modules.cpp paths.cpp)

zel_unity_skip(platform/com typelib.cpp)

zel_unity_skip(platform/fdt channelproxies.cpp satelliteproxies.cpp)

zel_unity_skip(platform/msxml impl/xdrvalidator.cpp)

zel_unity_skip(platform/ui controls/Button.cpp controls/ComboBox.cpp controls/Edit.cpp controls/IPAddress.cpp
  controls/Progress.cpp controls/Static.cpp controls/StatusBar.cpp controls/TabControl.cpp
  controls/Toolbar.cpp controls/Tooltip.cpp controls/TreeView.cpp)

zel_unity_skip(sensordtm Views/CalibrationNewPointsView.cpp Views/CalibrationNewSetsView.cpp
  Views/CalibrationNewSettingsView.cpp Views/CalibrationNewStandardsView.cpp Views/CalibrationPoint2View.cpp
  Views/CalibrationPoint6View.cpp Views/CalibrationPointRules.cpp Views/CalibrationPointView.cpp
  Views/CalibrationSetsView.cpp Views/CalibrationSettingsView.cpp Views/CalibrationStandardsView.cpp
  Views/InfoUserspaceView.cpp Views/InterfaceAnalogOutView.cpp Views/InterfaceDigitalCommunicationView.cpp
  Views/InterfaceDigitalOutView.cpp Views/InterfaceSettingsView.cpp Views/MeasurementContinuousView.cpp
  Views/MeasurementParameterView.cpp Views/MeasurementSensingMaterialView.cpp
  Views/MeasurementSensingPartNumbersView.cpp Views/MeasurementSettingsView.cpp Views/MeasurementValueView.cpp
  Views/NoSensorView.cpp Views/StatusCounterView.cpp Views/StatusSipCipView.cpp
  Views/StatusWarningErrorHistoryView.cpp Views/StatusWarningErrorView.cpp Views/SystemDocumentSensorView.cpp
  Views/SystemFactoryView.cpp Views/SystemModbusCommandView.cpp Views/SystemOperatorView.cpp
  Views/SystemPasswordView.cpp Views/SystemTimeView.cpp)

zel_unity_skip(sim BluetoothSensorUpdate.cpp WirelessAdapterSlots.cpp)

zel_unity_skip(tests/cli CalibrationNewPointsEndToEndTest.cpp)

zel_unity_skip(tests/device StatusTextsTest.cpp)

zel_unity_skip(tests/documents DeviceTypeEditingTest.cpp FunctionManagerTest.cpp)

zel_unity_skip(tests/e2e DamagedProjectTest.cpp)

zel_unity_skip(tests/gui ValidatorsTest.cpp)

zel_unity_skip(tests/link TransferTest.cpp)

zel_unity_skip(tests/pages InterfacePagesTest.cpp MeasurementPagesTest.cpp NoSensorViewTest.cpp)
