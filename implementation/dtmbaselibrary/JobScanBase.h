// Base of scan jobs: parses the frame's scan request, records the job as
// the process's current scan while it executes (so the frame can cancel
// it), turns a failure into the DTM's error message and an empty scan
// answer, and hands the answer to the frame through the owner. A cancelled
// scan never answers.
#pragma once

#include "AddressRange.h"
#include "CommonJobBase.h"
#include "IDTMNotification.h"

#include <memory>
#include <vector>

class CJobScanBase : public CCommonJobBase {
public:
    // Scan modes of the request.
    static constexpr LONG kScanModeNone = 0;
    static constexpr LONG kScanModeAllAddresses = 1;
    static constexpr LONG kScanModeOpenGui = 2;
    // The answer of a failed scan without a scan mode.
    static constexpr const wchar_t* kEmptyTopologyScan =
        L"<?xml version='1.0' ?><TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml'/>";

    // owner: the DTM's notifications, through which the scan's answer and
    // failure reach the frame.
    CJobScanBase(IJobEnvironment* environment, IDTMNotification* owner);

    void Execute() override;
    void SendResponse() override;
    // A scan belongs to no connection.
    void IsOfConnection(const _bstr_t& reference, bool& answer) override;

    virtual bool IsCancellable();
    virtual bool IsCancelled();
    virtual void Cancel();

    // Cancels the current scan of the process when it is cancellable and
    // was started with this invoke id (exact text); true when it did.
    static bool CancelCurrentScan(const _bstr_t& invokeId);

    _bstr_t GetInvokeId() const { return m_invokeId; }
    LONG GetScanMode() const { return m_scanMode; }
    _bstr_t GetBusCategory() const { return m_busCategory; }
    const std::vector<std::unique_ptr<AddressRange>>& GetAddressRanges() const { return m_ranges; }

protected:
    ~CJobScanBase() override;

    // The concrete job's work; it ends with SetResponse.
    virtual void DoExecute() = 0;

    // Empty invoke id: CBaseException 551; a request that does not load
    // throws the loader's exception.
    void InitializeBase(const _bstr_t& invokeId, const _bstr_t& request, bool cancellable);
    // Clears the current-scan record when it names this job; unless the job
    // was cancelled, stores the answer and queues it.
    void SetResponse(const _bstr_t& document);

    IDTMNotification* GetOwner() const { return m_owner; }
    bool IsInitialized() const { return m_initialized; }

private:
    void ParseScanRequest(const _bstr_t& request);
    void ClearCurrentScan();

    bool m_cancellable;
    bool m_cancelled;
    _bstr_t m_invokeId;
    _bstr_t m_response;
    IDTMNotification* m_owner;
    LONG m_scanMode;
    std::vector<std::unique_ptr<AddressRange>> m_ranges;
    _bstr_t m_busCategory;
    bool m_initialized;
};
