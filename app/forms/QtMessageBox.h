// Shows the platform's message boxes as Qt message boxes, over the active window.
#pragma once

void InstallQtMessageBoxHandler();
