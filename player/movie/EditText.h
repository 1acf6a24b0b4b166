#pragma once
// The text field of a placed DefineEditText character: its model, built from
// the tag on first use, and the drawer through which the render pass draws
// it as a picture at the resolution it is seen, in device fonts or, with
// embedFonts, in the glyph outlines of the movie's fonts.
#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/EmbeddedFont.h"
#include "player/movie/SObject.h"
#include "text/DeviceFonts.h"
#include "text/RichEdit.h"
#include "text/Saffron.h"

namespace coreplayer {

struct CharacterDef;
struct FieldRunTextures;

// Measures with the movie's fonts while the field asks for embedded fonts,
// else with the device fonts.
class FieldFontDevice : public EDevice {
public:
    FieldFontDevice(DeviceFontDevice& device, EmbeddedFontDevice& embedded) : device_(device), embedded_(embedded) {}
    const RichEdit* edit = nullptr;
    void selectFormat(const ECharFormat& f, int version, double unitsPerTwip) override
    {
        active().selectFormat(f, version, unitsPerTwip);
    }
    void getFontMetrics(int32_t& ascent, int32_t& descent, int32_t& nominal) override
    {
        active().getFontMetrics(ascent, descent, nominal);
    }
    double measureRun(const char16_t* codes, int count) override { return active().measureRun(codes, count); }
    bool hasGlyph(char16_t code) override { return active().hasGlyph(code); }
    void measureAdvances(const char16_t* codes, int count, double* advances, double pending) override
    {
        active().measureAdvances(codes, count, advances, pending);
    }

private:
    EDevice& active()
    {
        if (edit && edit->hasFlag(RichEdit::kEmbedFonts))
            return embedded_;
        return device_;
    }
    DeviceFontDevice& device_;
    EmbeddedFontDevice& embedded_;
};

class EditTextField : public SObjectTextState {
public:
    EditTextField(int swfVersion) : edit(measuring, swfVersion)
    {
        measuring.edit = &edit;
        // The stage view of this platform masks password text itself: every
        // character (a tab too) shows as a black circle.
        edit.setPasswordMask(u'\u25CF');
    }
    DeviceFontDevice device;
    EmbeddedFontDevice embedded;
    FieldFontDevice measuring{device, embedded};
    RichEdit edit;
    std::vector<uint32_t> pixels;  // the last drawing, kept until the next
    // The glyphs of the last drawing when they were drawn apart (the field
    // seen turned, skewed, mirrored or stretched), on the device's grid.
    std::vector<uint32_t> glyphPixels;
    // The device text runs the GPU renderer draws from textures (made on the
    // field's first such drawing).
    std::shared_ptr<FieldRunTextures> runTextures;
    std::string variableName;
    // The code context whose script made the field (-1: the timeline
    // placed it): the field's movie, whose rights its HTML import has.
    int32_t makerContext = -1;
    // scrollV, maxScrollV, scrollH and maxScrollH as the scroll event last
    // saw them.
    int32_t scrollSeen[4] = {0, 0, 0, 0};
    // The stage bounds the host window was last told of (empty: none).
    SRECT globalBoundsSeen{0x7ffffff, 0x7ffffff, 0x7ffffff, 0x7ffffff};
    // Where the pointer is in field pixels, told by the player to fields
    // with a style sheet for the hover and active styles of their links.
    bool linkPointer = false;
    double linkPointerX = 0, linkPointerY = 0;
    // The glyph renderer settings: read from the character's
    // CSMTextSettings on first use (all unset for fields script made),
    // then changed by script.
    TextRenderSettings& renderSettings(const CharacterDef* def);

private:
    TextRenderSettings render_;
    bool renderRead_ = false;
};

// The field of a node of kind kEditText (made from its character on first
// use); null for other nodes.
EditTextField* editTextField(SObject& node);
// Loads the DefineEditText data of a character into a field: flags, font,
// colour, maxChars, layout, variable name and initial text.
void loadEditTextCharacter(EditTextField& field, const CharacterDef& def);

// Gives the node the bounds of its field (script moves a field's edges and
// autosize grows it), so that hit tests and layout see them.
void syncEditTextBounds(SObject& node);

// Registers the text drawers with the render pass (done once at start-up by
// the host program; safe to call again).
void registerTextDrawers();

}  // namespace coreplayer
