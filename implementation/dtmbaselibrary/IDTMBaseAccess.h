// The objects the DTM base owns for the DTM's whole life, as the DTM object
// hands them to the documents that work on the live DTM (the bound
// parameter document). The DTM object implements this next to IDTMStatus,
// IChannelAdministration and the concrete DTM's IDTMBaseCallback, which
// those documents reach from it by a dynamic cast.
#pragma once

class CDeviceType;
class CPersistenceManager;
class CUIManager;

class IDTMBaseAccess {
public:
    virtual ~IDTMBaseAccess() = default;
    virtual CUIManager* GetUIManager() = 0;
    virtual CPersistenceManager* GetPersistenceManager() = 0;
    // The DTM's own description (empty until the frame's InitNew or Load).
    virtual CDeviceType* GetDeviceType() = 0;
};
