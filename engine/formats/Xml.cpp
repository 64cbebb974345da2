#include "Xml.h"

#include "ScanError.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <exception>

namespace verbalint::formats {

struct XmlReader::State {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    std::string name;
    std::string part;
    std::exception_ptr failure;  // thrown by the handler, kept across expat
    std::string refusal;

    void Stop(std::string why)
    {
        if (refusal.empty() && !failure) refusal = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }

    static void Split(const XML_Char* name, std::string_view& uri, std::string_view& local)
    {
        const char* space = std::strchr(name, ' ');
        if (space == nullptr) {
            uri = {};
            local = name;
        } else {
            uri = std::string_view(name, static_cast<std::size_t>(space - name));
            local = space + 1;
        }
    }

    static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<State*>(data);
        if (self->failure) return;
        try {
            std::string_view uri, local;
            Split(name, uri, local);
            self->handler->Start(uri, local, attributes);
        } catch (...) {
            self->failure = std::current_exception();
            XML_StopParser(self->parser, XML_FALSE);
        }
    }

    static void OnEnd(void* data, const XML_Char* name)
    {
        auto* self = static_cast<State*>(data);
        if (self->failure) return;
        try {
            std::string_view uri, local;
            Split(name, uri, local);
            self->handler->End(uri, local);
        } catch (...) {
            self->failure = std::current_exception();
            XML_StopParser(self->parser, XML_FALSE);
        }
    }

    static void OnText(void* data, const XML_Char* text, int length)
    {
        auto* self = static_cast<State*>(data);
        if (self->failure) return;
        try {
            self->handler->Text(std::string_view(text, static_cast<std::size_t>(length)));
        } catch (...) {
            self->failure = std::current_exception();
            XML_StopParser(self->parser, XML_FALSE);
        }
    }

    static void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<State*>(data)->Stop("a document type declaration, which documents never have");
    }

    static void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                         const XML_Char*, const XML_Char*)
    {
        static_cast<State*>(data)->Stop("an entity declaration, which is refused");
    }

    void Check(XML_Status status)
    {
        if (failure) std::rethrow_exception(failure);
        if (!refusal.empty()) {
            throw ScanError(ScanError::Kind::Format, name, "refused XML in " + part + ": it holds " + refusal);
        }
        if (status != XML_STATUS_ERROR) return;
        throw ScanError(ScanError::Kind::Format, name,
                        "damaged XML in " + part + ": " + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                            std::to_string(XML_GetCurrentLineNumber(parser)));
    }
};

const char* FindAttribute(const char** attributes, std::string_view name)
{
    for (const char** a = attributes; a != nullptr && *a != nullptr; a += 2) {
        if (name == a[0]) return a[1];
    }
    return nullptr;
}

XmlReader::XmlReader(XmlHandler& handler, std::string name, std::string part)
    : state_(std::make_unique<State>())
{
    state_->handler = &handler;
    state_->name = std::move(name);
    state_->part = std::move(part);
    state_->parser = XML_ParserCreateNS(nullptr, ' ');
    if (state_->parser == nullptr) throw std::bad_alloc();
    XML_SetUserData(state_->parser, state_.get());
    XML_SetElementHandler(state_->parser, &State::OnStart, &State::OnEnd);
    XML_SetCharacterDataHandler(state_->parser, &State::OnText);
    XML_SetStartDoctypeDeclHandler(state_->parser, &State::OnDoctype);
    XML_SetEntityDeclHandler(state_->parser, &State::OnEntity);
    XML_SetParamEntityParsing(state_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlReader::~XmlReader()
{
    XML_ParserFree(state_->parser);
}

void XmlReader::Feed(std::string_view piece)
{
    while (!piece.empty()) {
        // expat takes an int length.
        const std::size_t n = std::min<std::size_t>(piece.size(), std::size_t{1} << 30);
        state_->Check(XML_Parse(state_->parser, piece.data(), static_cast<int>(n), XML_FALSE));
        piece.remove_prefix(n);
    }
}

void XmlReader::Finish()
{
    state_->Check(XML_Parse(state_->parser, "", 0, XML_TRUE));
}

}  // namespace verbalint::formats
