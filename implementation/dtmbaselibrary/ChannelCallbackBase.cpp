/*
 * Supplies the neutral defaults for the channel hooks: a DTM that overrides none leaves parameter
 * texts to the channel, accepts every parameter set and child, and ignores notifications.
 */
#include "ChannelCallbackBase.h"

CChannelCallbackBase::~CChannelCallbackBase() = default;

_bstr_t CChannelCallbackBase::OnGetChannelParameters(const _bstr_t&, const _bstr_t&) { return _bstr_t(L""); }

bool CChannelCallbackBase::OnSetChannelParameters(const _bstr_t&, const _bstr_t&, const _bstr_t&) { return true; }

void CChannelCallbackBase::OnChildChanged(const _bstr_t&, CDTMProxy*, bool) {}

bool CChannelCallbackBase::OnValidateChild(const _bstr_t&, CDTMProxy*, bool) { return true; }

void CChannelCallbackBase::OnSetChildrenAddresses(const _bstr_t&, CDtmDeviceList&) {}
