// Draws Dear ImGui's draw lists with OpenGL 3.3 through libepoxy. The library's own OpenGL
// backend brings a second GL loader of its own; this one uses the loader the rest of the window
// uses, and is all the widget drawing needs: one program, one font texture, scissored draws.
#pragma once

#include <epoxy/gl.h>

#include <string>

#include "render/gl_program.h"

struct ImDrawData;

namespace citydrive::render {

class ImGuiGl {
  public:
    ImGuiGl() = default;
    ~ImGuiGl();
    ImGuiGl(const ImGuiGl&) = delete;
    ImGuiGl& operator=(const ImGuiGl&) = delete;

    // With the ImGui context current and its fonts added: builds the font atlas into a texture.
    bool init(std::string& error);
    // `smooth`: the font atlas (the texts, the icons and the white pixel the fills read) is read
    // bilinearly; else the nearest texel, a quarter of the widgets' drawing less under a software
    // renderer, the texts drawn at other sizes than the atlas's a little rougher.
    void render(const ImDrawData& data, int framebufferWidth, int framebufferHeight, bool smooth = true);

  private:
    GlProgram m_program;
    GLuint m_font = 0, m_vao = 0, m_vbo = 0, m_ibo = 0;
    bool m_smooth = true;  // the atlas's filter
    GLint m_projection = -1, m_texture = -1;
};

}  // namespace citydrive::render
