// The Modbus communication documents: a document exactly as the builder
// writes it is read from its text, any other by the DOM. The input (UTF-8)
// is loaded both ways, as it is and with a line break after it, which
// changes no node but sends it to the DOM: both must load or fail alike and
// give every answer alike. The seeds are the builder's documents.
#include "tests/fuzz/FuzzSupport.h"

#include "tests/channels/ModbusQuestions.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool Loads(CModbusXMLExtractor& extractor, const std::wstring& text)
{
    try {
        extractor.LoadXML(_bstr_t(text));
        return true;
    } catch (const CBaseException&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring document = fuzz::Text(data, size);
    CModbusXMLExtractor fromText;
    CModbusXMLExtractor fromDom;
    const bool loaded = Loads(fromText, document);
    if (loaded != Loads(fromDom, document + L"\n")) {
        std::fprintf(stderr, "%s\n", loaded ? "loaded from its text, refused by the DOM" : "refused from its text, loaded by the DOM");
        std::abort();
    }
    if (!loaded)
        return 0;
    const auto answers = modbusquestions::Answers(fromText);
    const auto domAnswers = modbusquestions::Answers(fromDom);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].second != domAnswers[i].second) {
            std::fprintf(stderr, "%ls: %ls from the text, %ls by the DOM\n", answers[i].first.c_str(), answers[i].second.c_str(),
                         domAnswers[i].second.c_str());
            std::abort();
        }
    }
    return 0;
}
