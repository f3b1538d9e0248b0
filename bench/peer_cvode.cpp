#include "bench/peer_cvode.hpp"

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

namespace bench {
namespace {

int cvode_f(realtype /*t*/, N_Vector y, N_Vector ydot, void* user) {
  static_cast<const DoubleModel*>(user)->f(N_VGetArrayPointer(y), N_VGetArrayPointer(ydot));
  return 0;
}

int cvode_jac(realtype /*t*/, N_Vector y, N_Vector /*fy*/, SUNMatrix jac, void* user,
              N_Vector, N_Vector, N_Vector) {
  // SUNDIALS' dense matrix is column-major with leading dimension n.
  static_cast<const DoubleModel*>(user)->jac(N_VGetArrayPointer(y), SUNDenseMatrix_Data(jac));
  return 0;
}

}  // namespace

Cvode::Cvode(const DoubleModel& model) : model_(model) {
  SUNContext ctx = nullptr;
  SUNContext_Create(nullptr, &ctx);
  context_ = ctx;
  N_Vector y = N_VNew_Serial(model.n, ctx);
  N_VConst(0.0, y);
  y_ = y;
  memory_ = CVodeCreate(CV_BDF, ctx);
  CVodeInit(memory_, cvode_f, 0.0, y);
  CVodeSetUserData(memory_, &model_);
  SUNMatrix a = SUNDenseMatrix(model.n, model.n, ctx);
  SUNLinearSolver ls = SUNLinSol_Dense(y, a, ctx);
  matrix_ = a;
  solver_ = ls;
  CVodeSetLinearSolver(memory_, ls, a);
  CVodeSetJacFn(memory_, cvode_jac);
  CVodeSetMaxNumSteps(memory_, 1000000);
}

Cvode::~Cvode() {
  CVodeFree(&memory_);
  SUNLinSolFree(static_cast<SUNLinearSolver>(solver_));
  SUNMatDestroy(static_cast<SUNMatrix>(matrix_));
  N_VDestroy(static_cast<N_Vector>(y_));
  SUNContext ctx = static_cast<SUNContext>(context_);
  SUNContext_Free(&ctx);
}

bool Cvode::solve(const problems::Setup& setup, double rtol, double atol, Trajectory& out,
                  Counts& counts) {
  N_Vector y = static_cast<N_Vector>(y_);
  double* yv = N_VGetArrayPointer(y);
  for (int i = 0; i < model_.n; ++i) yv[i] = setup.y0[i];
  CVodeReInit(memory_, 0.0, y);
  CVodeSStolerances(memory_, rtol, atol);
  bool ok = true;
  for (int k = 0; k < setup.npoints && ok; ++k) {
    realtype t = 0.0;
    ok = CVode(memory_, setup.points[k], y, &t, CV_NORMAL) >= 0;
    for (int i = 0; i < model_.n; ++i) out.y[k][i] = yv[i];
  }
  long steps = 0, rhs = 0, jac = 0, setups = 0, error_fails = 0, conv_fails = 0;
  CVodeGetNumSteps(memory_, &steps);
  CVodeGetNumRhsEvals(memory_, &rhs);
  CVodeGetNumJacEvals(memory_, &jac);
  CVodeGetNumLinSolvSetups(memory_, &setups);
  CVodeGetNumErrTestFails(memory_, &error_fails);
  CVodeGetNumNonlinSolvConvFails(memory_, &conv_fails);
  // CVodeGetNumSteps counts accepted steps; rejections are the failed error
  // tests and the failed Newton iterations.
  counts = {steps, error_fails + conv_fails, rhs, jac, setups};
  return ok;
}

}  // namespace bench
