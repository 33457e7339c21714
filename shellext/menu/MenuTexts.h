#pragma once
void LoadMenuTexts();
