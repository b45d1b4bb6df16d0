// Internal: a data type of an XDR schema (the dt:type of an AttributeType or an
// ElementType) and the check of a text against it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::xml {

class XdrDatatype {
public:
    enum class Kind {
        None,  // no dt:type: any text
        String, Number, Int, Fixed14_4, Float, R4, R8,
        I1, I2, I4, I8, UI1, UI2, UI4, UI8,
        Boolean, Char, Date, DateTime, DateTimeTz, Time, TimeTz,
        Uuid, BinHex, BinBase64, Uri,
        Id, IdRef, IdRefs, NmToken, NmTokens, Enumeration
    };

    XdrDatatype() = default;

    // The type named by a dt:type value (UTF-8); nothing for a name that is
    // not an XDR data type. dt:values is given for "enumeration".
    static std::optional<XdrDatatype> FromName(const std::string& name, const std::string& values);

    Kind GetKind() const { return kind_; }
    const std::string& GetName() const { return name_; }
    const std::vector<std::string>& GetValues() const { return values_; }

    // Whether the text is a value of the type; when not, why names what was
    // expected ("an integer from 0 to 255", "one of: a, b").
    bool Check(const std::string& text, std::string& why) const;

    // The tokens of an idrefs/nmtokens value, or the value itself.
    std::vector<std::string> Tokens(const std::string& text) const;

private:
    Kind kind_ = Kind::None;
    std::string name_;
    std::vector<std::string> values_;
};

}  // namespace platform::xml
