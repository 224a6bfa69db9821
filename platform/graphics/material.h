// A material: what a mesh renderer's surface looks like to the window. Game code changes the main
// colour (the paint of a car), the emission colour (a showroom light kept in the paint's colour)
// and keywords ("_EMISSION" switches brake lights on).
//
// Materials are plain values: a template holds shared ones, and every renderer copies them the
// first time game code touches them (MeshRenderer::material), so a change stays on that one car.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace engine {

class Material {
  public:
    // The colour property names game code uses.
    static constexpr std::string_view kColor = "_Color";
    static constexpr std::string_view kEmissionColor = "_EmissionColor";
    static constexpr std::string_view kEmissionKeyword = "_EMISSION";

    Material() = default;
    explicit Material(std::string name_, Color color_ = Color::white())
        : name(std::move(name_)), color(color_) {}

    std::string name;
    Color color = Color::white();          // "_Color", the base colour
    Color emissionColor = Color::black();  // "_EmissionColor"; drawn only while "_EMISSION" is on

    // Colours by property name. "_Color" and "_EmissionColor" are the fields above; other names
    // are kept as given for the window to use or ignore, as a shader does with properties it
    // lacks. Reading a name never set answers black.
    void setColor(std::string_view property, Color c);
    Color getColor(std::string_view property) const;
    bool hasColor(std::string_view property) const;

    void enableKeyword(std::string_view keyword);
    void disableKeyword(std::string_view keyword);
    bool isKeywordEnabled(std::string_view keyword) const;
    const std::vector<std::string>& keywords() const { return m_keywords; }

  private:
    std::vector<std::string> m_keywords;
    std::vector<std::pair<std::string, Color>> m_colors;
};

using MaterialPtr = std::shared_ptr<const Material>;

}  // namespace engine
