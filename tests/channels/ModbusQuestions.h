// Every question the two DTMs ask of a loaded Modbus document, and a few
// more of the same kinds, each answered as text or as the error it fails
// with. A document read from its text must get every answer exactly as the
// same document read by the DOM.
#pragma once

#include "Modbus/ModbusXMLExtractor.h"

#include "BaseException.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace modbusquestions {

// The answer, "error N: message" for a CBaseException, "failed" for
// another exception.
inline std::wstring Outcome(const std::function<std::wstring()>& question)
{
    try {
        return question();
    } catch (const CBaseException& e) {
        return L"error " + std::to_wstring(e.GetErrorCode()) + L": " + e.GetMessage().str();
    } catch (...) {
        return L"failed";
    }
}

// (question, answer), in a fixed order.
inline std::vector<std::pair<std::wstring, std::wstring>> Answers(CModbusXMLExtractor& e)
{
    std::vector<std::pair<std::wstring, std::wstring>> answers;
    auto ask = [&](std::wstring what, const std::function<std::wstring()>& question) { answers.emplace_back(std::move(what), Outcome(question)); };
    for (const wchar_t* selection :
         {L"//FDT/ReadHoldingRegistersReq", L"//FDT/ReadInputRegistersReq", L"//FDT/WriteMultipleRegistersReq", L"//fdt:CommunicationError",
          L"//ModbusExceptionRsp", L"//ConnectRequest", L"//mb:ModbusTCP", L"//@communicationReference", L"//FDT/*", L"//@*", L"/FDT",
          L"//*[@startAddress='1031']"})
        ask(std::wstring(L"contains ") + selection, [&] { return std::to_wstring(e.Contains(selection)); });
    ask(L"reference", [&] { return e.GetCommunicationReference().str(); });
    ask(L"bus address", [&] { return e.GetBusAddress().str(); });
    ask(L"start", [&] { return std::to_wstring(e.GetStartAddress()); });
    ask(L"quantity", [&] { return std::to_wstring(e.GetQuantity()); });
    ask(L"output", [&] { return std::to_wstring(e.GetOutputAddress()); });
    ask(L"values", [&] { return e.GetRegisterValues().str(); });
    ask(L"two values", [&] { return e.GetRegisterValues(2).str(); });
    ask(L"service", [&] { return std::to_wstring(e.GetModbusService()); });
    ask(L"exception code", [&] { return e.GetExceptionCode().str(); });
    ask(L"error", [&] { return std::to_wstring(e.IsCommunicationError()); });
    ask(L"exception", [&] { return std::to_wstring(e.IsExceptionResponse()); });
    ask(L"tag node", [&] {
        IXMLDOMNodePtr node = e.GetNode(L"//@tag", false);
        return node ? node->Gettext().str() : std::wstring(L"none");
    });
    return answers;
}

} // namespace modbusquestions
