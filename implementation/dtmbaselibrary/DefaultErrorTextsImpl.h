/*
 * Holds the error texts in a map keyed by code, so a code has one text at most.
 */
#pragma once

#include "DefaultErrorTexts.h"

#include <map>

class CDefaultErrorTextsImpl : public CDefaultErrorTexts {
public:
    CDefaultErrorTextsImpl();
    ~CDefaultErrorTextsImpl() override;
    void SetText(WORD code, const _bstr_t& text) override;
    _bstr_t GetText(WORD code) override;

private:
    std::map<WORD, _bstr_t> m_texts;
};
