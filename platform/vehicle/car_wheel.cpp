#include "platform/vehicle/car_wheel.h"

#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_system.h"

namespace engine {

void CarWheel::Awake() {
    CarController* car = gameObject().getComponentInParent<CarController>();
    m_car = car;
    // The mount is kept in the car's own space, whatever objects stand between the two.
    if (car) m_mount = car->transform().inverseTransformPoint(transform().position());
}

void CarWheel::Start() {
    engine().service<VehicleSystem>().hooks.wheelStart.invoke(*this);
    if (CarController* car = m_car.get()) car->addWheel(*this);
}

void CarWheel::OnDestroy() {
    if (CarController* car = m_car.get()) car->removeWheel(*this);
}

}  // namespace engine
