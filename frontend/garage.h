// The garage flow's garage screen: pages through its cars with their stat bars, buys cars with the
// garage's own cash ("OwnCash", apart from the coin balance), and sets the graphics level and the
// volume. It moves on by writing the wanted scene into "SceneName" and loading "Loading".
#pragma once

#include "frontend/menu_support.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/ui/text.h"

class Garage : public engine::Component {
  public:
    frontend::ObjectRef SettingPanel;
    frontend::ObjectList SelectedplayerInGarage;
    frontend::ObjectRef Garagepanel;
    frontend::ObjectList graphics;
    frontend::ObjectList controls;
    // The cars in paging order; each carries a CarsInGarage.
    frontend::ObjectList cars;
    frontend::ObjectList nameofCars;
    frontend::ObjectRef DriveButton;
    frontend::ObjectRef BuyButton;
    frontend::ObjectRef Volumeslider;
    engine::Ref<engine::Text> Cash;
    int id = 0;
    int carNo = 0;
    int cash = 0;
    frontend::ObjectRef NotEnoughCash;

    void Start() override;

    void OpenSettingPanel();
    void CloseSettingPanel();
    void Closegarage();
    void GotoMode();
    void ApplyLowGraphic();
    void ApplyMedGraphic();
    void ApplyHighGraphic();
    void BuyCar();
    void nextCar();
    void previousCar();
    void IncreaseVolume();
    void OffVolume();

  private:
    void showCar();
    engine::Routine hideNotEnoughCash();
    int carCount() const;
    engine::RoutineHandle m_notEnoughTimer;
};
