// The Indic and Khmer shaper: syllable analysis on characters, the Indic
// GSUB feature passes with class predicates, and syllable reordering.
#pragma once

#include "text/engine/OpenTypeLayout.h"

#include <vector>

namespace qel::textengine {

uint8_t indicClassOf(uint32_t c);
// Whether c is a virama (or coeng) that joins a following consonant of its script.
bool isJoiningVirama(uint32_t c);
bool isIndicConsonant(uint32_t c);

// Splits two-part vowels, removes the joiners (recording them in the
// joiner states), and writes each element's shaping class. chars and
// elements run in parallel and may grow or shrink.
void analyzeIndicSyllables(std::vector<uint32_t>& chars, std::vector<GlyphElement>& elements, bool khmer);

// The Indic GSUB passes and the reordering; returns the script tag in use
// (the old-style tag when the font lacks the new one).
uint32_t shapeIndicGsub(EngineFont* font, uint32_t scriptTag, uint32_t language, ElementStore& store);

} // namespace qel::textengine
