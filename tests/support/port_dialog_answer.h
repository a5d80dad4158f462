#pragma once
// Answers the port dialog the way a user does: a click on "Com n" and on "Ok", as soon as the
// dialog is up as the modal window. The returned timer polls until then and deletes itself after.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "com_select_form.h"

inline QPointer<QTimer> AnswerPortDialog(int port) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, port] {
    if (QApplication::activeModalWidget() != ComSelForm || !ComSelForm->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    QTest::mouseClick(ComSelForm->findChild<QRadioButton*>(QString("Com%1").arg(port)), Qt::LeftButton);
    QTest::mouseClick(ComSelForm->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  });
  poll->start();
  return poll;
}
