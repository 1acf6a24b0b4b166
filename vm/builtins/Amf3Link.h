// The link from a script-visible stream object (ObjectInput, ObjectOutput,
// DynamicPropertyOutput) to the AMF3 reader or writer it serves. The coder is
// not a collected object: the link is set only for the extent of the one
// call that hands the stream to script code.
#pragma once

namespace skarvel {

template <class Coder>
class Amf3Link {
public:
    Coder* get() const { return coder_; }

    class Scope {
    public:
        Scope(Amf3Link& link, Coder* coder) : link_(link) { link_.coder_ = coder; }
        ~Scope() { link_.coder_ = nullptr; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Amf3Link& link_;
    };

private:
    Coder* coder_ = nullptr;
};

} // namespace skarvel
