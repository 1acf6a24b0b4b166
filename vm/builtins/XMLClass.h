// The class object of XML: the global settings, ToXML and the tree builder
// that turns text into E4X nodes.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/builtins/E4XNode.h"

namespace skarvel {

class XMLObject;

class XMLClass : public ClassClosure {
public:
    enum Setting : uint8_t {
        kIgnoreComments = 1,
        kIgnoreProcessingInstructions = 2,
        kIgnoreWhitespace = 4,
        kPrettyPrinting = 8,
    };

    explicit XMLClass(VTable* cvtable);
    ~XMLClass() override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    // ---- Natives ------------------------------------------------------------
    bool get_ignoreComments() const { return (flags_ & kIgnoreComments) != 0; }
    void set_ignoreComments(bool on) { setFlag(kIgnoreComments, on); }
    bool get_ignoreProcessingInstructions() const { return (flags_ & kIgnoreProcessingInstructions) != 0; }
    void set_ignoreProcessingInstructions(bool on) { setFlag(kIgnoreProcessingInstructions, on); }
    bool get_ignoreWhitespace() const { return (flags_ & kIgnoreWhitespace) != 0; }
    void set_ignoreWhitespace(bool on) { setFlag(kIgnoreWhitespace, on); }
    bool get_prettyPrinting() const { return (flags_ & kPrettyPrinting) != 0; }
    void set_prettyPrinting(bool on) { setFlag(kPrettyPrinting, on); }
    int32_t get_prettyIndent() const { return prettyIndent_; }
    void set_prettyIndent(int32_t n) { prettyIndent_ = n; }

    bool ignoreComments() const { return get_ignoreComments(); }
    bool ignoreProcessingInstructions() const { return get_ignoreProcessingInstructions(); }

    // ---- E4X ----------------------------------------------------------------
    XMLObject* newXML(E4XNode* node);
    // ToXML (TypeError 1009 / 1010 / 1088).
    Atom toXML(Atom value);
    // Parses `text` into the children of a wrapper element that declares
    // `dxns` as the default namespace; errors as the parser reports them.
    ElementE4XNode* parseToWrapper(String* text, Namespace* dxns);

private:
    void setFlag(uint8_t bit, bool on) { flags_ = on ? uint8_t(flags_ | bit) : uint8_t(flags_ & ~bit); }
    int32_t prettyIndent_ = 2;
    uint8_t flags_ = 15;
};

XMLClass* xmlClassOf(Toplevel* toplevel);

} // namespace skarvel
