/*
 * Fills the Bluetooth page's Variant with the radio adapter's values, notice included.
 */
#include "QuorAdapterKVR1GFwUpdateView.h"

QuorAdapterKVR1GFwUpdateView::QuorAdapterKVR1GFwUpdateView(ViewManager& views)
    : QuorAdapterBTFwUpdateView(views, {kViewId, 291, L"QuorAdapterKVR1GFwUpdateViewGetAppLayout01", true, L"KVR1G", L"fwQuorAdapterKVR1G"})
{
}
