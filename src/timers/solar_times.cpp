/*
 * Computes the times at which the sun reaches a given altitude on a civil date, as minutes after
 * local midnight at a given UTC offset. From a Julian century it derives the sun's declination and
 * the equation of time. EventPass turns these into an hour angle and then into minutes after 0h
 * UTC. SunEventTime runs three such passes, each one taking the sun's position at the moment the
 * previous pass found, and adds the UTC offset only after the last pass. SolarTimes fills one
 * SolarDay with four independent SunEventTime calls.
 */
#include "timers/solar_times.h"

#include <cmath>
#include <numbers>

namespace vantrel {
namespace {

double Radians(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}
double Degrees(double radians) {
  return radians * 180.0 / std::numbers::pi;
}

// Julian centuries since J2000.0 of a Julian day.
double JulianCentury(double julianDay) {
  return (julianDay - 2'451'545.0) / 36'525.0;
}

double GeometricMeanLongitude(double t) {
  const double longitude = 280.46646 + t * (36'000.76983 + t * 0.0003032);
  // The double fmod brings negative values into [0, 360): fmod(-10, 360) is -10, plus 360 gives
  // 350, and fmod again leaves 350.
  return std::fmod(std::fmod(longitude, 360.0) + 360.0, 360.0);
}

double GeometricMeanAnomaly(double t) {
  // Left unwrapped, because callers only pass it through sin, where whole turns cancel out.
  return 357.52911 + t * (35'999.05029 - 0.0001537 * t);
}

double OrbitEccentricity(double t) {
  return 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
}

double EquationOfCenter(double t) {
  const double m = Radians(GeometricMeanAnomaly(t));
  return std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
         std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
}

double ApparentLongitude(double t) {
  const double trueLongitude = GeometricMeanLongitude(t) + EquationOfCenter(t);
  const double omega = 125.04 - 1934.136 * t;
  return trueLongitude - 0.00569 - 0.00478 * std::sin(Radians(omega));
}

double CorrectedObliquity(double t) {
  const double seconds = 21.448 - t * (46.8150 + t * (0.00059 - t * 0.001813));
  const double meanObliquity = 23.0 + (26.0 + seconds / 60.0) / 60.0;
  const double omega = 125.04 - 1934.136 * t;
  return meanObliquity + 0.00256 * std::cos(Radians(omega));
}

double Declination(double t) {
  return Degrees(std::asin(std::sin(Radians(CorrectedObliquity(t))) *
                           std::sin(Radians(ApparentLongitude(t)))));
}

// Apparent minus mean solar time, in minutes.
double EquationOfTime(double t) {
  const double epsilon = Radians(CorrectedObliquity(t));
  const double l0 = Radians(GeometricMeanLongitude(t));
  const double e = OrbitEccentricity(t);
  const double m = Radians(GeometricMeanAnomaly(t));
  const double y = std::pow(std::tan(epsilon / 2.0), 2);
  const double value = y * std::sin(2 * l0) - 2 * e * std::sin(m) +
                       4 * e * y * std::sin(m) * std::cos(2 * l0) - 0.5 * y * y * std::sin(4 * l0) -
                       1.25 * e * e * std::sin(2 * m);
  // The earth turns one degree in four minutes, so the angle in degrees times 4 gives minutes.
  return Degrees(value) * 4.0;
}

// One pass: the event's time in minutes after 0h UTC of the date, with the sun's place
// taken at `julianDay`.
SunTime EventPass(bool rising, double altitude, double julianDay, double latitude,
                  double longitude) {
  const double t = JulianCentury(julianDay);
  const double declination = Radians(Declination(t));
  const double phi = Radians(latitude);
  // This is the cosine of the hour angle at which the sun stands at `altitude`. A value outside
  // [-1, 1] means no hour angle reaches that altitude.
  const double cosHourAngle =
      (std::sin(Radians(altitude)) - std::sin(phi) * std::sin(declination)) /
      (std::cos(phi) * std::cos(declination));
  SunTime result;
  // Even at the hour angle 0 (solar noon) the sun is lower than the altitude, so `minutes` stays 0
  // and only `kind` carries the answer.
  if (cosHourAngle > 1.0) {
    result.kind = SunTime::Kind::StaysBelow;
    return result;
  }
  // Even at the hour angle 180 (solar midnight) the sun is higher than the altitude.
  if (cosHourAngle < -1.0) {
    result.kind = SunTime::Kind::StaysAbove;
    return result;
  }
  const double hourAngle = Degrees(std::acos(cosHourAngle));
  // Solar noon in minutes after 0h UTC. For longitude 15 east and an equation of time of 2
  // minutes: 720 - 60 - 2 = 658, which is 10:58 UTC.
  const double solarNoon = 720.0 - 4.0 * longitude - EquationOfTime(t);
  // Each degree of hour angle is 4 minutes. An hour angle of 90 puts the event 360 minutes before
  // solar noon when rising and 360 minutes after it when setting.
  result.minutes = solarNoon + (rising ? -4.0 * hourAngle : 4.0 * hourAngle);
  return result;
}

}  // namespace

SunTime SunEventTime(SunEvent event, const CivilDate& date, double latitude, double longitude,
                     int32_t utcOffsetSeconds) {
  // Dawn is handled as a rising event and dusk as a setting one. Only the altitude sets them apart
  // from sunrise and sunset.
  const bool rising = event == SunEvent::Sunrise || event == SunEvent::Dawn;
  const double altitude = (event == SunEvent::Sunrise || event == SunEvent::Sunset)
                              ? kSunriseAltitude
                              : kCivilTwilightAltitude;
  // Julian day at 0h UTC of the date; the events of the place's solar day lie around it.
  const double julianDay0 = static_cast<double>(DaysFromCivil(date)) + 2'440'587.5;
  // First with the sun where it stands at noon at the place, then twice more at the moment
  // found, which moves the result by seconds.
  double moment = julianDay0 + (720.0 - 4.0 * longitude) / 1440.0;
  SunTime result;
  for (int pass = 0; pass < 3; ++pass) {
    result = EventPass(rising, altitude, moment, latitude, longitude);
    // A day without the event is returned at once, with no UTC offset added, because `minutes`
    // carries no time.
    if (!result.Happens()) return result;
    // Each pass returns minutes after 0h UTC, so the next sun position is taken at that UTC
    // moment.
    moment = julianDay0 + result.minutes / 1440.0;
  }
  // The offset is applied once, at the end. With 3600 seconds the result moves by +60 minutes, so
  // it can pass 1440.
  result.minutes += utcOffsetSeconds / 60.0;
  return result;
}

SolarDay SolarTimes(const CivilDate& date, double latitude, double longitude,
                    int32_t utcOffsetSeconds) {
  SolarDay day;
  day.sunrise = SunEventTime(SunEvent::Sunrise, date, latitude, longitude, utcOffsetSeconds);
  day.sunset = SunEventTime(SunEvent::Sunset, date, latitude, longitude, utcOffsetSeconds);
  day.dawn = SunEventTime(SunEvent::Dawn, date, latitude, longitude, utcOffsetSeconds);
  day.dusk = SunEventTime(SunEvent::Dusk, date, latitude, longitude, utcOffsetSeconds);
  return day;
}

}  // namespace vantrel
