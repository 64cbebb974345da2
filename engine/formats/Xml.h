// Streaming XML of a document's parts, through expat, with no DTD allowed:
// Office parts never have one, so entity declarations, and any expansion
// of them, are refused outright.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace verbalint::formats {

class XmlHandler {
public:
    // uri is the element's namespace (empty when none), local its name
    // within it. attributes alternate names ("uri local", or "local" for
    // one without a namespace) and values, ending with a null.
    virtual void Start(std::string_view uri, std::string_view local, const char** attributes) = 0;
    virtual void End(std::string_view uri, std::string_view local) = 0;
    virtual void Text(std::string_view text) = 0;

protected:
    ~XmlHandler() = default;
};

// The value of the attribute with that name ("uri local" or "local"), or
// null.
const char* FindAttribute(const char** attributes, std::string_view name);

class XmlReader {
public:
    // name labels errors, part names the part read.
    XmlReader(XmlHandler& handler, std::string name, std::string part);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Parses the next piece; throws ScanError of kind Format when the XML is
    // not well formed or has a DTD. Exceptions from the handler pass through.
    void Feed(std::string_view piece);
    // Ends the document, which must be complete.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace verbalint::formats
