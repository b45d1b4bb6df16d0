/*
 * Starts page values empty and compares two by device list and flag only.
 */
#include "FirmwareImage.h"

FirmwareImage::FirmwareImage() : flag(0), choice(L""), filePath(L""), operatorLevel(L""), password(L"") {}

bool FirmwareImage::OffersOtherThan(const FirmwareImage& other) const
{
    if (bytes != other.bytes || flag != other.flag || texts.size() != other.texts.size())
        return true;
    // Equal sizes, checked above, keep i valid in both lists.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i].str() != other.texts[i].str())
            return true;
    return false;
}
