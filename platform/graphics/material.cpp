/*
 * Stores a material's colours and keywords by name. The two built-in colour names lead to the
 * public fields, so setting by name and writing the field directly have the same effect; other
 * names go to a list searched from the front.
 */
#include "platform/graphics/material.h"

#include <algorithm>

namespace engine {

void Material::setColor(std::string_view property, Color c) {
    if (property == kColor) {
        color = c;
        return;
    }
    if (property == kEmissionColor) {
        emissionColor = c;
        return;
    }
    for (auto& [key, value] : m_colors)
        if (key == property) {
            value = c;
            return;
        }
    m_colors.emplace_back(std::string(property), c);
}

Color Material::getColor(std::string_view property) const {
    if (property == kColor) return color;
    if (property == kEmissionColor) return emissionColor;
    for (const auto& [key, value] : m_colors)
        if (key == property) return value;
    return Color::black();
}

bool Material::hasColor(std::string_view property) const {
    // The built-in two count as present from the start. For other names this tells a colour set to
    // black from one never set, which getColor cannot.
    if (property == kColor || property == kEmissionColor) return true;
    return std::any_of(m_colors.begin(), m_colors.end(), [&](const auto& p) { return p.first == property; });
}

void Material::enableKeyword(std::string_view keyword) {
    // A keyword is kept once however often it is enabled, so a single disable turns it off.
    if (!isKeywordEnabled(keyword)) m_keywords.emplace_back(keyword);
}

void Material::disableKeyword(std::string_view keyword) {
    std::erase_if(m_keywords, [&](const std::string& k) { return k == keyword; });
}

bool Material::isKeywordEnabled(std::string_view keyword) const {
    return std::find(m_keywords.begin(), m_keywords.end(), keyword) != m_keywords.end();
}

}  // namespace engine
