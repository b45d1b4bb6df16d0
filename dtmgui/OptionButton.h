// One radio button of an option field, standing for one choice.
#pragma once

#include "CaptionedButton.h"

class CFdtOptionControl;

class COptionButton : public CCaptionedButton {
public:
    COptionButton(CFdtOptionControl* owner, const _bstr_t& tag, const _bstr_t& caption);

    _bstr_t GetTag() const { return m_tag; }
    _bstr_t GetCaption() const { return m_captionText; }

protected:
    void OnClicked(bool checked) override;

private:
    CFdtOptionControl* m_owner;
    _bstr_t m_tag;
    _bstr_t m_captionText;
};
