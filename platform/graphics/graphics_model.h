// The drawing model: everything the window draws or animates, kept as plain components the game
// changes and the renderer only reads. One header brings in the whole model:
//
//   Material, MeshRenderer        graphics/material.h, graphics/mesh_renderer.h
//   Camera, CameraEffect kinds    graphics/camera.h
//   Light                         graphics/light.h
//   Animation, Animator           graphics/animation.h, graphics/animator.h
//   ParticleSystem                graphics/particle_system.h
//   GraphicsModel                 graphics/graphics_service.h: the lists of enabled components
#pragma once

#include "platform/graphics/animation.h"
#include "platform/graphics/animator.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/graphics_service.h"
#include "platform/graphics/light.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/particle_system.h"
