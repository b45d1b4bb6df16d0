/*
 * Holds the values of a page and compares two such records by text, so that a page can tell edited
 * values from stored ones.
 */
#include "ViewRecord.h"

ViewRecord::ViewRecord() : selectedAddress(0), selectedName(L"")
{
    for (auto& t : texts)
        t = L"";
}

bool ViewRecord::EntryDiffers(const ViewRecord& other, int i) const { return texts[i].str() != other.texts[i].str(); }

bool ViewRecord::EditableDiffer(const ViewRecord& other) const
{
    for (int i = 0; i < kEditable; ++i)
        if (EntryDiffers(other, i))
            return true;
    return false;
}

bool ViewRecord::ListDiffers(const ViewRecord& other) const
{
    // The sizes are compared first, so the loop below can index both name lists.
    if (addresses != other.addresses || names.size() != other.names.size())
        return true;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].str() != other.names[i].str())
            return true;
    return false;
}
